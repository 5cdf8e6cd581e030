#include "diagnostics/warm_up.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "diagnostics/autocorrelation.h"

namespace {

bool all_equal(const chain_draws& chains) {
  for (const auto& chain : chains) {
    for (const double v : chain) {
      if (v != chains.front().front()) return false;
    }
  }
  return true;
}

// The first lag at which `rho` is at most e^-4; its length when none is.
double first_lag_below(const std::vector<double>& rho) {
  const double level = std::exp(-4.0);
  for (std::size_t t = 1; t < rho.size(); ++t) {
    if (rho[t] <= level) return static_cast<double>(t);
  }
  return static_cast<double>(rho.size());
}

// The pooled p quantile: the draw of rank floor((size - 1) p).
double pooled_quantile(const chain_draws& chains, double p) {
  std::vector<double> all;
  for (const auto& chain : chains) all.insert(all.end(), chain.begin(), chain.end());
  const auto at = static_cast<std::ptrdiff_t>(std::floor(static_cast<double>(all.size() - 1) * p));
  std::nth_element(all.begin(), all.begin() + at, all.end());
  return all[static_cast<std::size_t>(at)];
}

// Whether the chains hold exactly two values (they are known to vary); the
// lower of them in `low`.
bool two_valued(const chain_draws& chains, double& low) {
  double lo = chains.front().front();
  double hi = lo;
  for (const auto& chain : chains) {
    for (const double v : chain) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  for (const auto& chain : chains) {
    for (const double v : chain) {
      if (v != lo && v != hi) return false;
    }
  }
  low = lo;
  return true;
}

// The first lag at which the correlation of a two-valued quantity, read as
// a chain of two states, is expected to be at most e^-4 over what its
// steps allow; the chains' length when it never is. From each value v the
// chance q_v of leaving it in one draw has the Jeffreys posterior Beta(left
// + 1/2, stayed + 1/2) of the steps that left v and stayed; the
// correlation at lag t is about (1 - q_0)^t (1 - q_1)^t (the exact two-state
// 1 - q_0 - q_1 raised to t, within q_0 q_1), whose expectation is the
// product over v of prod_{j < t} (stayed + 1/2 + j) / (stayed + left + 1 + j).
// The expectation, not the correlation at the likeliest q: the kept draws'
// variance grows linearly with their correlation, so this holds their
// expected worth where a visit or two leave q barely known.
double two_state_lag(const chain_draws& chains, double low) {
  std::array<double, 2> stayed{};
  std::array<double, 2> left{};
  for (const auto& chain : chains) {
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      const std::size_t from = chain[i] == low ? 0 : 1;
      const std::size_t to = chain[i + 1] == low ? 0 : 1;
      (from == to ? stayed : left)[from] += 1;
    }
  }
  const double level = std::exp(-4.0);
  const std::size_t length = chains.front().size();
  double expected = 1;
  for (std::size_t t = 1; t < length; ++t) {
    const auto j = static_cast<double>(t - 1);
    for (std::size_t v = 0; v < 2; ++v) {
      expected *= (stayed[v] + 0.5 + j) / (stayed[v] + left[v] + 1 + j);
    }
    if (expected <= level) return static_cast<double>(t);
  }
  return static_cast<double>(length);
}

}  // namespace

chain_draws quantile_indicator(const chain_draws& chains, double p) {
  const double q = pooled_quantile(chains, p);
  chain_draws below = chains;
  for (auto& chain : below) {
    for (double& v : chain) v = v <= q ? 1.0 : 0.0;
  }
  return below;
}

lag_reading read_lags(const chain_draws& chains) {
  lag_reading r;
  if (chains.empty() || chains.front().size() < 2 || all_equal(chains)) return r;
  r.measure = first_lag_below(combined_autocorrelation(chains));
  // A rare value met in a visit or two (an undirected graph on 7 nodes: 1
  // in 360, a dozen draws of a window in one visit) shows a correlogram of
  // those visits' overlap with themselves, which falls to e^-4 at about
  // their length; the correlation falls there only after about three times
  // the visits' mean length. The two-state reading pools every step in and
  // out of each value, and weighs what a few visits leave unknown.
  if (double low = 0; two_valued(chains, low)) r.two_states = two_state_lag(chains, low);
  for (const double p : std::array{0.05, 0.95}) {
    const chain_draws below = quantile_indicator(chains, p);
    // An indicator that never varies (a quantile at an end of a discrete
    // range) says nothing.
    if (!all_equal(below))
      (p < 0.5 ? r.low : r.high) = first_lag_below(combined_autocorrelation(below));
  }
  return r;
}

double largest_lag(const lag_reading& r) {
  return std::max({1.0, r.measure, r.low, r.high, r.two_states});
}

double decorrelation_lag(const chain_draws& chains) { return largest_lag(read_lags(chains)); }

namespace {

// Below this many draws of a quantity over all chains a thread costs more
// than it saves.
constexpr std::size_t draws_per_thread = 2048;

// f(q) for every quantity q of `window`, as tasks of `run`.
void for_each_quantity(const std::vector<chain_draws>& window, const task_runner& run,
                       const std::function<void(std::size_t)>& f) {
  const std::size_t draws = window.empty() || window.front().empty()
                                ? 0
                                : window.front().size() * window.front().front().size();
  if (!run || draws < draws_per_thread) {
    for (std::size_t q = 0; q < window.size(); ++q) f(q);
    return;
  }
  run(static_cast<int>(window.size()), [&](int q) { f(static_cast<std::size_t>(q)); });
}

quantity_verdict judge_quantity(const chain_draws& chains, const window_rule& rule) {
  quantity_verdict q;
  q.constant = all_equal(chains);
  if (!q.constant) {
    q.c = assess(chains);
    const bool tail_known = std::isfinite(q.c.ess_tail);
    const double ess = tail_known ? std::min(q.c.ess_bulk, q.c.ess_tail) : q.c.ess_bulk;
    const double draws = static_cast<double>(chains.size() * chains.front().size());
    q.tau = ess > 0 ? draws / ess : INFINITY;
    q.reading = read_lags(chains);
    q.lag = largest_lag(q.reading);
    q.settled = std::isfinite(q.c.rhat) && q.c.rhat <= rule.rhat_limit &&
                q.c.ess_bulk >= rule.min_ess && (!tail_known || q.c.ess_tail >= rule.min_ess);
  } else {
    q.c.mean = chains.front().front();
    q.settled = true;
  }
  return q;
}

}  // namespace

window_verdict judge_window(const std::vector<chain_draws>& window, const window_rule& rule,
                            const task_runner& run) {
  window_verdict v;
  v.settled = !window.empty() && !window.front().empty() &&
              window.front().front().size() >= rule.min_draws;
  v.quantities.resize(window.size());
  for_each_quantity(window, run,
                    [&](std::size_t q) { v.quantities[q] = judge_quantity(window[q], rule); });
  for (const quantity_verdict& q : v.quantities) {
    // NaN (nothing computable) is not a time: it holds the verdict back.
    if (!(q.tau <= v.tau)) v.tau = q.tau;
    v.lag = std::max(v.lag, q.lag);
    v.settled = v.settled && q.settled;
  }
  return v;
}

namespace {

// The draws of every quantity from `from` on in every chain.
std::vector<chain_draws> draws_from(const std::vector<chain_draws>& draws, std::size_t from) {
  std::vector<chain_draws> window(draws.size());
  for (std::size_t q = 0; q < draws.size(); ++q) {
    for (const std::vector<double>& chain : draws[q]) {
      window[q].emplace_back(chain.begin() + static_cast<std::ptrdiff_t>(std::min(from, chain.size())),
                             chain.end());
    }
  }
  return window;
}

// Whether some chain steps from `value` to another: a visit away from it
// that began within the records, not the chain's start (under bounds odd
// chains start from undirected graphs and leave them).
bool leaves(const chain_draws& chains, double value) {
  for (const auto& chain : chains) {
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      if (chain[i] == value && chain[i + 1] != value) return true;
    }
  }
  return false;
}

// A quantity constant over the window passes; but where the walk left that
// value in the warm-up's records, the window merely missed a rare
// excursion (an undirected graph on 7 nodes: 1 in 360, 18% of windows of
// the usual length hold none), and one without it looks faster for the
// other measures too. It holds the verdict back, as a single visit in one
// chain would by its R-hat.
void hold_back_missed(window_verdict& v, const std::vector<chain_draws>& draws) {
  for (std::size_t q = 0; q < v.quantities.size(); ++q) {
    quantity_verdict& x = v.quantities[q];
    if (x.constant && leaves(draws[q], x.c.mean)) {
      x.settled = false;
      v.settled = false;
    }
  }
}

}  // namespace

warm_up_verdict judge_warm_up(const std::vector<chain_draws>& draws, const window_rule& rule,
                              const task_runner& run) {
  warm_up_verdict w;
  const std::size_t held = draws.empty() || draws.front().empty() ? 0 : draws.front().front().size();
  for (const std::size_t part : window_cuts) {
    w.from = held / part;
    w.verdict = judge_window(draws_from(draws, w.from), rule, run);
    hold_back_missed(w.verdict, draws);
    if (w.verdict.settled) break;
  }
  if (!w.verdict.settled) return w;
  w.readings.resize(draws.size());
  for (std::size_t cut = 0; cut < window_cuts.size(); ++cut) {
    const std::size_t from = held / window_cuts.at(cut);
    if (from == w.from) {
      for (std::size_t q = 0; q < draws.size(); ++q) {
        w.readings[q].at(cut) = w.verdict.quantities[q].reading;
      }
      continue;
    }
    const std::vector<chain_draws> window = draws_from(draws, from);
    for_each_quantity(window, run,
                      [&](std::size_t q) { w.readings[q].at(cut) = read_lags(window[q]); });
    for (std::size_t q = 0; q < window.size(); ++q) {
      quantity_verdict& x = w.verdict.quantities[q];
      // A quantity constant over the window that settled may vary over a
      // longer one: its lag there counts too.
      x.lag = std::max(x.lag, largest_lag(w.readings[q].at(cut)));
      w.verdict.lag = std::max(w.verdict.lag, x.lag);
    }
  }
  return w;
}

double spacing_for(double lag_iterations, double resolution) {
  return std::max(resolution, std::ceil(lag_iterations));
}
