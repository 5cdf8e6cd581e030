#include "diagnostics/warm_up.h"

#include <algorithm>
#include <cmath>

namespace {

bool all_equal(const chain_draws& chains) {
  for (const auto& chain : chains) {
    for (const double v : chain) {
      if (v != chains.front().front()) return false;
    }
  }
  return true;
}

}  // namespace

window_verdict judge_window(const std::vector<chain_draws>& window, const window_rule& rule) {
  window_verdict v;
  v.settled = !window.empty() && !window.front().empty() &&
              window.front().front().size() >= rule.min_draws;
  for (const chain_draws& chains : window) {
    quantity_verdict q;
    q.constant = all_equal(chains);
    if (!q.constant) {
      q.c = assess(chains);
      const bool tail_known = std::isfinite(q.c.ess_tail);
      const double ess = tail_known ? std::min(q.c.ess_bulk, q.c.ess_tail) : q.c.ess_bulk;
      const double draws = static_cast<double>(chains.size() * chains.front().size());
      q.tau = ess > 0 ? draws / ess : INFINITY;
      q.settled = std::isfinite(q.c.rhat) && q.c.rhat <= rule.rhat_limit &&
                  q.c.ess_bulk >= rule.min_ess && (!tail_known || q.c.ess_tail >= rule.min_ess);
    } else {
      q.c.mean = chains.front().front();
      q.settled = true;
    }
    // NaN (nothing computable) is not a time: it holds the verdict back.
    if (!(q.tau <= v.tau)) v.tau = q.tau;
    v.settled = v.settled && q.settled;
    v.quantities.push_back(q);
  }
  return v;
}

double spacing_for(double tau_iterations, double resolution) {
  return std::max(resolution, std::ceil(2.0 * tau_iterations));
}
