/*
 * Two ways to get the log of the number of graphs from edge histograms taken at several weights.
 * The multistate solver pools all copies and alternates between the graphs per edge number, g(k),
 * and each weight's sum Z until they agree. The stepping stones fix Z at the last, lowest weight
 * and multiply ratios between neighbours up to the first. Both need an absolute scale, from known
 * values of g or from the single empty graph, and report a problem when no usable sample reaches
 * it.
 */
#include "measures/counting/weighted_sums.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double minus_infinity = -std::numeric_limits<double>::infinity();

// Solved when no ln Z moves by more than this in an iteration.
constexpr double tolerance = 1e-11;
constexpr int max_iterations = 200000;

// The negated comparison also rejects a total that is NaN, and guarantees that the later logs of
// totals are finite for finite counts.
std::string missing_samples(const std::vector<double>& weights, const ladder_histograms& h) {
  if (h.size() != weights.size()) return "one histogram per weight is needed";
  for (std::size_t j = 0; j < h.size(); ++j) {
    if (!(h[j].total() > 0)) return "the copy at weight " + std::to_string(weights[j]) +
                                   " has no samples";
  }
  return {};
}

// The samples of at most known - 1 edges.
double anchored_samples(const edge_histogram& h, std::int64_t known) {
  double sum = 0;
  for (std::int64_t k = 0; k < known; ++k) sum += h.at(k);
  return sum;
}

}  // namespace

// Taking out the largest term keeps the exponentials at 1 or below, so {1000, 1000} gives 1000 +
// ln 2 instead of overflowing. An empty list, or one of only minus infinities, returns minus
// infinity.
double log_sum_exp(const std::vector<double>& x) {
  double top = minus_infinity;
  for (const double v : x) top = std::max(top, v);
  if (!std::isfinite(top)) return top;
  double s = 0;
  for (const double v : x) s += std::exp(v - top);
  return top + std::log(s);
}

weighted_sums multistate_sums(const std::vector<double>& weights, const ladder_histograms& samples,
                              const std::vector<double>& start,
                              const std::vector<double>& known_log_graphs) {
  weighted_sums out;
  out.problem = missing_samples(weights, samples);
  if (!out.problem.empty()) return out;
  const std::size_t r = weights.size();
  const auto known = static_cast<std::int64_t>(known_log_graphs.size());
  // The range must cover the known edge numbers even where no copy held them, since their g still
  // adds to every Z.
  std::int64_t lo = known > 0 ? 0 : samples[0].first;
  std::int64_t hi = std::max(known, samples[0].end());
  for (const auto& h : samples) {
    lo = std::min(lo, h.first);
    hi = std::max(hi, h.end());
  }
  edge_histogram pooled;
  for (const auto& h : samples) pooled.add(h);
  if (known == 0 && !(pooled.at(0) > 0)) {
    out.problem = "no copy held the empty graph: the lowest weight is too high";
    return out;
  }
  if (known > 0 && !(anchored_samples(pooled, known) > 0)) {
    out.problem = "no copy held a graph of at most " + std::to_string(known - 1) +
                  " edges: the lowest weight is too high";
    return out;
  }
  const auto span = static_cast<std::size_t>(hi - lo);
  std::vector<double> log_h(span, minus_infinity);
  for (std::size_t k = 0; k < span; ++k) {
    const double c = pooled.at(lo + static_cast<std::int64_t>(k));
    // Bins without samples keep log 0 and so drop out of the sums.
    if (c > 0) log_h[k] = std::log(c);
  }
  std::vector<double> log_w(r);
  std::vector<double> log_n(r);
  for (std::size_t j = 0; j < r; ++j) {
    log_w[j] = std::log(weights[j]);
    log_n[j] = std::log(samples[j].total());
  }
  std::vector<double> f = start.size() == r ? start : std::vector<double>(r, 0.0);
  std::vector<double> log_g(span, minus_infinity);
  std::vector<double> terms(std::max(r, span));
  // The range includes 0 here: either known values begin there or the check above found samples of
  // the empty graph.
  const auto zero = static_cast<std::size_t>(-lo);
  for (std::int64_t k = 0; k < known; ++k) {
    log_g[static_cast<std::size_t>(k - lo)] = known_log_graphs[static_cast<std::size_t>(k)];
  }
  for (int it = 1; it <= max_iterations; ++it) {
    terms.resize(r);
    for (std::size_t k = 0; k < span; ++k) {
      const std::int64_t e = lo + static_cast<std::int64_t>(k);
      // Known values are never re-estimated; they hold the scale of all the others.
      if (!std::isfinite(log_h[k]) || (e >= 0 && e < known)) continue;
      const auto edges = static_cast<double>(e);
      // The estimate of g(e) is the pooled count at e divided by the sum over copies of n_j *
      // W_j^e / Z_j, the samples each copy would expect per graph.
      for (std::size_t j = 0; j < r; ++j) terms[j] = log_n[j] + edges * log_w[j] - f[j];
      log_g[k] = log_h[k] - log_sum_exp(terms);
    }
    // The equations hold for g and Z times any common factor, so without known values each round
    // sets g(0) = 1.
    if (known == 0) {
      const double scale = log_g[zero];
      for (double& v : log_g) v -= scale;
    }
    double moved = 0;
    terms.resize(span);
    for (std::size_t j = 0; j < r; ++j) {
      for (std::size_t k = 0; k < span; ++k) {
        // Z at weight j is the sum of g(e) * W_j^e; every Z of a round comes from the same g.
        terms[k] = log_g[k] + static_cast<double>(lo + static_cast<std::int64_t>(k)) * log_w[j];
      }
      const double next = log_sum_exp(terms);
      moved = std::max(moved, std::abs(next - f[j]));
      f[j] = next;
    }
    out.iterations = it;
    if (moved < tolerance) break;
  }
  out.log_z = f;
  out.first_edges = lo;
  out.log_graphs = log_g;
  // At weight 1 each graph counts once, so the plain sum of g is the count.
  out.log_count = log_sum_exp(log_g);
  return out;
}

weighted_sums stepping_stone_sums(const std::vector<double>& weights,
                                  const ladder_histograms& samples,
                                  const std::vector<double>& known_log_graphs) {
  weighted_sums out;
  out.problem = missing_samples(weights, samples);
  if (!out.problem.empty()) return out;
  const std::size_t r = weights.size();
  const edge_histogram& lowest = samples[r - 1];
  const auto known = static_cast<std::int64_t>(std::max<std::size_t>(known_log_graphs.size(), 1));
  const double seen = anchored_samples(lowest, known);
  if (!(seen > 0)) {
    out.problem = known == 1 ? "the lowest weight never held the empty graph: it is too high"
                             : "the lowest weight never held a graph of at most " +
                                   std::to_string(known - 1) + " edges: it is too high";
    return out;
  }
  // Z(W) = (sum of g(k) W^k over the known k) / P_W(edges among them).
  std::vector<double> terms{0.0};
  if (!known_log_graphs.empty()) {
    terms.clear();
    for (std::size_t k = 0; k < known_log_graphs.size(); ++k) {
      terms.push_back(known_log_graphs[k] + static_cast<double>(k) * std::log(weights[r - 1]));
    }
  }
  out.log_z.assign(r, 0.0);
  // Dividing the known part by its observed share gives the whole: with only the empty graph known
  // and 60 of 100 samples empty, Z = 1 / 0.6, about 1.67.
  out.log_z[r - 1] = log_sum_exp(terms) + std::log(lowest.total()) - std::log(seen);
  // Each ratio Z_j / Z_(j+1) is the mean of (W_j / W_(j+1))^edges over the samples at the lower
  // weight. With a weight ratio of 2 and samples split evenly between 0 and 1 edges, it is 1.5.
  for (std::size_t j = r - 1; j-- > 0;) {
    const edge_histogram& h = samples[j + 1];
    const double step = std::log(weights[j] / weights[j + 1]);
    terms.clear();
    for (std::size_t k = 0; k < h.counts.size(); ++k) {
      if (h.counts[k] > 0) {
        terms.push_back(std::log(h.counts[k]) +
                        static_cast<double>(h.first + static_cast<std::int64_t>(k)) * step);
      }
    }
    out.log_z[j] = out.log_z[j + 1] + log_sum_exp(terms) - std::log(h.total());
  }
  // This is the count only if the first weight is 1, where Z adds up the graphs unweighted.
  out.log_count = out.log_z[0];
  return out;
}
