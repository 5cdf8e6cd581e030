// Split chains, pooled ranks mapped to normal scores, and the combined
// autocorrelations of Vehtari, Gelman, Simpson, Carpenter and Buerkner (2021).
#include "diagnostics/convergence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <iterator>
#include <numbers>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <utility>

#include "diagnostics/autocorrelation.h"
#include "diagnostics/moments.h"

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// Fewer draws would leave a half chain without a variance.
constexpr std::size_t min_draws = 4;

std::size_t draws_per_chain(const chain_draws& chains) {
  const std::size_t n = chains.empty() ? 0 : chains[0].size();
  for (const std::vector<double>& c : chains) {
    if (c.size() != n) throw std::invalid_argument("chains of unequal length");
  }
  return n;
}

std::vector<double> pooled(const chain_draws& chains) {
  std::vector<double> all;
  for (const std::vector<double>& c : chains) all.insert(all.end(), c.begin(), c.end());
  return all;
}

bool all_equal(const std::vector<double>& x) {
  return std::all_of(x.begin(), x.end(), [&](double v) { return v == x[0]; });
}

bool each_constant(const chain_draws& chains) {
  return std::all_of(chains.begin(), chains.end(), all_equal);
}

bool all_finite(const chain_draws& chains) {
  return std::all_of(chains.begin(), chains.end(), [](const std::vector<double>& c) {
    return std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); });
  });
}

// Also rejects chains of unequal length.
bool assessable(const chain_draws& chains) {
  return draws_per_chain(chains) >= min_draws && all_finite(chains);
}

// Type 7: linear between the order statistics around (size - 1) * p,
// found by partial sorting.
double quantile(std::vector<double> x, double p) {
  const double h = static_cast<double>(x.size() - 1) * p;
  const auto below = static_cast<std::ptrdiff_t>(std::floor(h));
  std::nth_element(x.begin(), x.begin() + below, x.end());
  const double low = x[below];
  if (below + 1 == std::ssize(x)) return low;
  const double high = *std::min_element(x.begin() + below + 1, x.end());
  return low + (h - static_cast<double>(below)) * (high - low);
}

template <class F>
chain_draws transformed(const chain_draws& chains, F f) {
  chain_draws out = chains;
  for (std::vector<double>& c : out) std::transform(c.begin(), c.end(), c.begin(), f);
  return out;
}

// Halves of each chain, so that a drift within a chain shows as disagreement
// between chains; an odd chain loses its middle draw.
chain_draws split(const chain_draws& chains) {
  chain_draws halves;
  for (const std::vector<double>& c : chains) {
    const auto half = static_cast<std::ptrdiff_t>(c.size() / 2);
    halves.emplace_back(c.begin(), c.begin() + half);
    halves.emplace_back(c.end() - half, c.end());
  }
  return halves;
}

// The normal scores of the ranks below by counting, when every draw is an
// integer of a range no wider than the draws are many (the counts and
// flags of a trace): ties are then most of the draws, and counting them is
// several times faster than sorting. Nothing otherwise.
std::optional<chain_draws> rank_normalised_by_counting(const chain_draws& chains) {
  double lo = infinity;
  double hi = -infinity;
  std::size_t s = 0;
  for (const std::vector<double>& c : chains) {
    for (const double v : c) {
      if (v != std::floor(v)) return std::nullopt;  // NaN too
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    s += c.size();
  }
  if (!(hi - lo <= static_cast<double>(s))) return std::nullopt;  // infinities too
  std::vector<std::size_t> count(static_cast<std::size_t>(hi - lo) + 1, 0);
  for (const std::vector<double>& c : chains) {
    for (const double v : c) ++count[static_cast<std::size_t>(v - lo)];
  }
  // The same ranks, and the same arithmetic on them, as the sort's.
  std::vector<double> score(count.size());
  std::size_t first = 0;
  for (std::size_t k = 0; k < count.size(); ++k) {
    if (count[k] == 0) continue;
    const std::size_t last = first + count[k] - 1;
    const double rank = static_cast<double>(first + last) / 2.0 + 1.0;
    score[k] = normal_quantile((rank - 0.375) / (static_cast<double>(s) + 0.25));
    first = last + 1;
  }
  chain_draws z = chains;
  for (std::vector<double>& c : z) {
    for (double& v : c) v = score[static_cast<std::size_t>(v - lo)];
  }
  return z;
}

// Ranks of all draws pooled, ties sharing their average rank (an indicator
// then keeps two values, an affine image of itself), as normal scores.
chain_draws rank_normalised(const chain_draws& chains) {
  if (std::optional<chain_draws> z = rank_normalised_by_counting(chains)) return std::move(*z);
  const std::size_t n = chains[0].size();
  // Each value sorted next to its place: several times faster on a million
  // draws than sorting places that point into the values.
  std::vector<std::pair<double, std::size_t>> order;
  order.reserve(chains.size() * n);
  std::size_t place = 0;
  for (const std::vector<double>& c : chains) {
    for (const double v : c) order.emplace_back(v, place++);
  }
  std::sort(order.begin(), order.end());
  const std::size_t s = order.size();
  chain_draws z(chains.size(), std::vector<double>(n));
  for (std::size_t first = 0; first < s;) {
    std::size_t last = first;
    while (last + 1 < s && order[last + 1].first == order[first].first) ++last;
    const double rank = static_cast<double>(first + last) / 2.0 + 1.0;
    const double score = normal_quantile((rank - 0.375) / (static_cast<double>(s) + 0.25));
    for (std::size_t k = first; k <= last; ++k) z[order[k].second / n][order[k].second % n] = score;
    first = last + 1;
  }
  return z;
}

// The potential scale reduction of two or more chains of two or more draws.
// Exact checks first: rounding in the variances of constant chains would
// turn their verdicts into noise.
double rhat(const chain_draws& chains) {
  if (all_equal(pooled(chains))) return not_a_number;
  if (each_constant(chains)) return infinity;
  const auto n = static_cast<double>(chains[0].size());
  std::vector<double> means;
  double within = 0;
  for (const std::vector<double>& c : chains) {
    means.push_back(mean_of(c));
    within += variance_of(c) / static_cast<double>(chains.size());
  }
  const double var_plus = within * (n - 1) / n + variance_of(means);
  return std::sqrt(var_plus / within);
}

// The R-hat of the folded draws: their distances from the pooled median.
double folded_rhat(const chain_draws& chains) {
  const double median = quantile(pooled(chains), 0.5);
  return rhat(
      rank_normalised(split(transformed(chains, [&](double v) { return std::abs(v - median); }))));
}

// The larger of the bulk R-hat (of `scores`, the rank-normalised split
// chains) and that of the folded draws.
double rhat_with(const chain_draws& chains, const chain_draws& scores) {
  // fmax ignores a NaN: folded draws all equal (two values either side of
  // the median) say nothing about the spread.
  return std::fmax(rhat(scores), folded_rhat(chains));
}

}  // namespace

double effective_sample_size(const chain_draws& chains) {
  const std::size_t n = draws_per_chain(chains);
  if (n < 2 || !all_finite(chains) || all_equal(pooled(chains))) return not_a_number;
  const std::vector<double> rho = combined_autocorrelation(chains);
  // Geyer: paired sums while they stay positive, each at most the one before.
  double sum = 0;
  double previous = infinity;
  for (std::size_t t = 0; t + 1 < n; t += 2) {
    const double pair = rho[t] + rho[t + 1];
    if (!(pair > 0)) break;
    previous = std::min(previous, pair);
    sum += previous;
  }
  const double total = static_cast<double>(chains.size() * n);
  // Antithetic chains would give tau near or below 0.
  const double tau = std::max(-1.0 + 2.0 * sum, 1.0 / std::log10(total));
  return total / tau;
}

double normal_quantile(double p) {
  if (!(p >= 0 && p <= 1)) return not_a_number;
  if (p == 0) return -infinity;
  if (p == 1) return infinity;
  // 1 - p is exact here, and the lower tail is the accurate one.
  if (p > 0.5) return -normal_quantile(1 - p);
  // Acklam's rational approximations, relative error about 1e-9 ...
  constexpr double a0 = -3.969683028665376e+01, a1 = 2.209460984245205e+02,
                   a2 = -2.759285104469687e+02, a3 = 1.383577518672690e+02,
                   a4 = -3.066479806614716e+01, a5 = 2.506628277459239e+00;
  constexpr double b0 = -5.447609879822406e+01, b1 = 1.615858368580409e+02,
                   b2 = -1.556989798598866e+02, b3 = 6.680131188771972e+01,
                   b4 = -1.328068155288572e+01;
  constexpr double c0 = -7.784894002430293e-03, c1 = -3.223964580411365e-01,
                   c2 = -2.400758277161838e+00, c3 = -2.549732539343734e+00,
                   c4 = 4.374664141464968e+00, c5 = 2.938163982698783e+00;
  constexpr double d0 = 7.784695709041462e-03, d1 = 3.224671290700398e-01,
                   d2 = 2.445134137142996e+00, d3 = 3.754408661907416e+00;
  double x = 0;
  if (p < 0.02425) {
    const double q = std::sqrt(-2 * std::log(p));
    x = (((((c0 * q + c1) * q + c2) * q + c3) * q + c4) * q + c5) /
        ((((d0 * q + d1) * q + d2) * q + d3) * q + 1);
  } else {
    const double q = p - 0.5;
    const double r = q * q;
    x = (((((a0 * r + a1) * r + a2) * r + a3) * r + a4) * r + a5) * q /
        (((((b0 * r + b1) * r + b2) * r + b3) * r + b4) * r + 1);
  }
  // ... and one Halley step on Phi(x) = p brings it to rounding.
  const double e = 0.5 * std::erfc(-x / std::numbers::sqrt2) - p;
  const double u = e * std::sqrt(2 * std::numbers::pi) * std::exp(x * x / 2);
  return std::isfinite(u) ? x - u / (1 + x * u / 2) : x;
}

double split_rhat_rank(const chain_draws& chains) {
  if (!assessable(chains)) return not_a_number;
  return rhat_with(chains, rank_normalised(split(chains)));
}

bool split_rhat_rank_at_most(const chain_draws& chains, double limit) {
  if (!assessable(chains)) return false;
  const double bulk = rhat(rank_normalised(split(chains)));
  // Above the limit the larger of the two is too; NaN decides nothing yet.
  if (bulk > limit) return false;
  return std::fmax(bulk, folded_rhat(chains)) <= limit;
}

double ess_bulk(const chain_draws& chains) {
  if (!assessable(chains)) return not_a_number;
  return effective_sample_size(rank_normalised(split(chains)));
}

double ess_mean(const chain_draws& chains) {
  if (!assessable(chains)) return not_a_number;
  return effective_sample_size(split(chains));
}

double ess_tail(const chain_draws& chains) {
  if (!assessable(chains)) return not_a_number;
  const std::vector<double> all = pooled(chains);
  double smallest = not_a_number;
  for (const double p : {0.05, 0.95}) {
    const double q = quantile(all, p);
    const chain_draws below = transformed(chains, [&](double v) { return v <= q ? 1.0 : 0.0; });
    // fmin ignores a NaN: an indicator that never varies (a quantile at an
    // end of a discrete range) says nothing.
    smallest = std::fmin(smallest, effective_sample_size(split(below)));
  }
  return smallest;
}

convergence assess(const chain_draws& chains) {
  const std::vector<double> all = pooled(chains);
  convergence c;
  c.ess_mean = ess_mean(chains);  // first: throws on chains of unequal length
  c.ess_tail = ess_tail(chains);
  c.ess_bulk = c.rhat = not_a_number;
  if (assessable(chains)) {
    const chain_draws scores = rank_normalised(split(chains));  // sorted once for both
    c.ess_bulk = effective_sample_size(scores);
    c.rhat = rhat_with(chains, scores);
  }
  const auto total = static_cast<double>(all.size());
  if (all.empty()) {
    c.mean = not_a_number;
  } else {
    c.mean = all_equal(all) ? all[0] : mean_of(all);
  }
  if (all.size() < 2) {
    c.sd = not_a_number;
  } else {
    c.sd = all_equal(all) ? 0.0 : std::sqrt(variance_of(all));
  }
  c.mcse_mean = c.sd / std::sqrt(c.ess_mean);
  c.tau = total / c.ess_mean;
  return c;
}
