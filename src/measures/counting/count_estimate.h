// The count with its standard error. The samples of a chain are correlated
// in time and its copies with each other (they exchange graphs), so the
// error comes from groups of them: each group a contiguous stretch of one
// chain, all its copies together, long beside the chains' autocorrelation.
// The jackknife over the groups (leave one out, solve again) takes the
// estimator's nonlinearity along; groups too short for the chains'
// correlation would make the error too small.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "measures/counting/edge_histogram.h"
#include "measures/counting/weighted_sums.h"

enum class count_method { multistate, stepping_stone };

struct count_estimate {
  weighted_sums sums;              // of all groups together
  double log_count_se = 0;         // jackknife over the groups
  std::vector<double> log_graphs_se;  // by number of edges, as sums.log_graphs
  std::size_t groups = 0;
  std::string problem;             // "" when there is an estimate
};

// Calls f(i) for every i below `count`, on any threads and in any order,
// and returns once all have returned.
using for_each_index =
    std::function<void(std::size_t count, const std::function<void(std::size_t)>& f)>;

// `groups[g]` holds the histograms of one stretch of one chain;
// `known_log_graphs` the exact ln g(k) for k = 0 .. K, if any (see
// weighted_sums.h). The solutions leaving out one group each are found
// through `each` (none: one after the other), the same whatever threads it
// runs them on: on 30 nodes, 64 groups of 31 copies, they took 32 s on one
// thread, while the copies waited.
count_estimate estimate_count(const std::vector<double>& weights,
                              const std::vector<ladder_histograms>& groups, count_method method,
                              const std::vector<double>& known_log_graphs = {},
                              const for_each_index& each = {});

// The 95% interval of exp(log_count) from its standard error over
// `groups` groups, as (low, high) natural logs. The error is itself an
// estimate from few groups, so the interval is Student's t with groups - 1
// degrees of freedom: with 1.96 instead, 16 groups would cover 93% of the
// time, not 95%.
struct log_interval {
  double low = 0;
  double high = 0;
};
log_interval count_interval(double log_count, double se, std::size_t groups);

// The 97.5% point of Student's t with `dof` degrees of freedom (at least 1);
// the normal's 1.95996 as dof grows.
double t_quantile_975(double dof);
