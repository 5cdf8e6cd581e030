#include "stats/burn_in.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>

#include "diagnostics/convergence.h"

namespace {

// Samples first .. length of measure m of every chain.
chain_draws window_of(const std::vector<chain_series>& chains, std::size_t m, std::int64_t first,
                      std::int64_t length) {
  chain_draws window;
  window.reserve(chains.size());
  for (const chain_series& c : chains) {
    const auto begin = c.values[m].begin();
    window.emplace_back(begin + first, begin + length);
  }
  return window;
}

std::int64_t step_for(std::int64_t length) {
  return std::max<std::int64_t>(1, length / burn_in_grid_steps);
}

bool all_equal(const chain_draws& window) {
  const double first = window.front().front();
  return std::all_of(window.begin(), window.end(), [&](const std::vector<double>& c) {
    return std::all_of(c.begin(), c.end(), [&](double v) { return v == first; });
  });
}

}  // namespace

std::vector<std::int64_t> burn_ins_to_try(std::int64_t length, std::int64_t in_use) {
  std::vector<std::int64_t> tried;
  if (length < min_kept_for_suggestion) return tried;
  const std::int64_t last = length - std::max(min_kept_for_suggestion, length / 4);
  const std::int64_t step = step_for(length);
  // From one step, not 0: every chain starts from one graph, and a climb
  // away from it over a few samples, shared by all chains, hardly moves a
  // rank-based R-hat but does move the means.
  for (std::int64_t b = step; b <= last; b += step) tried.push_back(b);
  if (tried.empty()) return tried;
  // The burn-in in use is tried too, so that "too short" is said only of
  // one whose own window disagrees, as its R-hat warnings say.
  const auto at = std::lower_bound(tried.begin(), tried.end(), in_use);
  if (in_use >= 0 && in_use <= last && (at == tried.end() || *at != in_use)) {
    tried.insert(at, in_use);
  }
  return tried;
}

std::optional<burn_in_suggestion> suggest_burn_in(const std::vector<chain_series>& chains,
                                                  std::int64_t length, std::int64_t in_use,
                                                  double rhat_limit) {
  if (chains.size() < 2) return std::nullopt;
  for (const chain_series& c : chains) {
    for (const std::vector<double>& v : c.values) {
      if (std::ssize(v) < length) throw std::invalid_argument("a chain shorter than the length");
    }
  }
  const std::vector<std::int64_t> tried = burn_ins_to_try(length, in_use);
  if (tried.empty()) return std::nullopt;
  burn_in_suggestion s;
  s.step = step_for(length);
  s.in_use_tried = (in_use % s.step != 0 || in_use == 0) &&
                   std::find(tried.begin(), tried.end(), in_use) != tried.end();
  s.last = tried.back() / s.step * s.step;
  // The measure that disagreed last is asked first: the slow ones hold the
  // chains apart over many burn-ins, and each failing window ends early.
  std::size_t first_asked = 0;
  for (const std::int64_t b : tried) {
    bool agree = true;
    for (std::size_t k = 0; k < measure_count && agree; ++k) {
      const std::size_t m = (first_asked + k) % measure_count;
      const chain_draws window = window_of(chains, m, b, length);
      if (all_equal(window)) continue;
      // NaN (nothing computable) is no agreement, as in the warnings.
      if (!split_rhat_rank_at_most(window, rhat_limit)) {
        agree = false;
        first_asked = m;
      }
    }
    if (agree) {
      s.burn_in = b;
      break;
    }
  }
  return s;
}
