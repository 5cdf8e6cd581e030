/*
 * Estimates a log count and its error by solving once on all groups pooled, then once more for
 * each group with that group subtracted from the pool. The spread of these left-out solutions
 * gives the standard errors, for the count and for each number of edges. Any failed solve ends the
 * estimate with its problem text. The interval function then widens the error by a Student
 * quantile that depends on the number of groups.
 */
#include "measures/counting/count_estimate.h"

#include <algorithm>
#include <cmath>

namespace {

// Only the multistate solver iterates, so only it takes a starting point; the stepping stones are
// computed directly and ignore it.
weighted_sums solve(const std::vector<double>& weights, const ladder_histograms& h,
                    count_method method, const std::vector<double>& start,
                    const std::vector<double>& known) {
  return method == count_method::multistate ? multistate_sums(weights, h, start, known)
                                            : stepping_stone_sums(weights, h, known);
}

// Left-out values differ little because they share most of their samples, so the squared
// deviations are scaled by (b - 1) / b rather than averaged. Values 1 and 3 have mean 2 and
// squares summing to 2, which gives sqrt(1/2 * 2) = 1.
double jackknife_se(const std::vector<double>& left_out) {
  const auto b = static_cast<double>(left_out.size());
  double mean = 0;
  for (const double v : left_out) mean += v / b;
  double ss = 0;
  for (const double v : left_out) ss += (v - mean) * (v - mean);
  return std::sqrt((b - 1) / b * ss);
}

}  // namespace

count_estimate estimate_count(const std::vector<double>& weights,
                              const std::vector<ladder_histograms>& groups, count_method method,
                              const std::vector<double>& known_log_graphs,
                              const for_each_index& each) {
  count_estimate out;
  out.groups = groups.size();
  ladder_histograms all(weights.size());
  for (const auto& g : groups) add_into(all, g);
  out.sums = solve(weights, all, method, {}, known_log_graphs);
  if (!out.sums.problem.empty()) {
    out.problem = out.sums.problem;
    return out;
  }
  // The pooled solution stays in the result even though the problem text is set.
  if (groups.size() < 2) {
    out.problem = "fewer than two groups of samples: no standard error";
    return out;
  }
  std::vector<weighted_sums> without(groups.size());
  // Each call reads shared data and writes only its own slot of the results, so calls may overlap.
  // Starting from the pooled solution shortens the iteration, as one group moves it little.
  const std::function<void(std::size_t)> leave_out = [&](std::size_t i) {
    ladder_histograms rest = all;
    for (std::size_t c = 0; c < groups[i].size(); ++c) rest[c].subtract(groups[i][c]);
    without[i] = solve(weights, rest, method, out.sums.log_z, known_log_graphs);
  };
  if (each) {
    each(groups.size(), leave_out);
  } else {
    for (std::size_t i = 0; i < groups.size(); ++i) leave_out(i);
  }
  std::vector<double> left_out;
  const std::size_t span = out.sums.log_graphs.size();
  std::vector<std::vector<double>> by_edges(span);
  for (const weighted_sums& s : without) {
    if (!s.problem.empty()) {
      out.problem = "without one group of samples: " + s.problem;
      return out;
    }
    left_out.push_back(s.log_count);
    for (std::size_t k = 0; k < span && k < s.log_graphs.size(); ++k) {
      // Solutions are matched by number of edges, not by index, since their ranges may start
      // apart: with starts 0 and 2, k = 3 is index 1 of the other. The difference wraps when
      // negative, so it is used only after the comparison of edges.
      const auto edges = out.sums.first_edges + static_cast<std::int64_t>(k);
      const auto at = static_cast<std::size_t>(edges - s.first_edges);
      if (edges >= s.first_edges && at < s.log_graphs.size()) by_edges[k].push_back(s.log_graphs[at]);
    }
  }
  out.log_count_se = jackknife_se(left_out);
  out.log_graphs_se.assign(span, NAN);
  for (std::size_t k = 0; k < span; ++k) {
    // An edge number seen in one group alone has log 0 once that group is left out; its error then
    // stays NaN.
    bool finite = by_edges[k].size() == groups.size();
    for (const double v : by_edges[k]) finite = finite && std::isfinite(v);
    if (finite) out.log_graphs_se[k] = jackknife_se(by_edges[k]);
  }
  return out;
}

double t_quantile_975(double dof) {
  // Tabled where the expansion below is poor; beyond, the expansion in
  // 1 / dof about the normal's quantile (within 2e-4 from 11 on).
  static constexpr double few[] = {12.7062, 4.3027, 3.1824, 2.7764, 2.5706,
                                   2.4469,  2.3646, 2.3060, 2.2622, 2.2281};
  dof = std::max(1.0, dof);
  // A fractional value is cut down to the tabled one below, which errs towards a wider interval:
  // 10.9 reads the entry for 10.
  if (dof < 11) return few[static_cast<std::size_t>(dof) - 1];
  const double z = 1.959963984540054;
  const double z3 = z * z * z;
  const double z5 = z3 * z * z;
  const double z7 = z5 * z * z;
  return z + (z3 + z) / (4 * dof) + (5 * z5 + 16 * z3 + 3 * z) / (96 * dof * dof) +
         (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * dof * dof * dof);
}

log_interval count_interval(double log_count, double se, std::size_t groups) {
  // Converting before subtracting keeps zero groups from wrapping around; the quantile then clamps
  // to one degree of freedom.
  const double t = t_quantile_975(static_cast<double>(groups) - 1);
  return {log_count - t * se, log_count + t * se};
}
