#include "sampler/dag_start.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graph/build_stop.h"
#include "graph/largest_chain_graph.h"

double spread_density(std::uint32_t chain) {
  constexpr double golden = 0.6180339887498949;
  const double turn = 0.5 + static_cast<double>(chain) * golden;
  return 0.3 + 0.4 * (turn - std::floor(turn));
}

namespace {

// The neighbours and parents of every node and the edges so far, against
// the bounds.
class bound_counts {
 public:
  bound_counts(int n, const walk_limits& limits)
      : limits_(limits), degree_(static_cast<std::size_t>(n)), parents_(degree_.size()) {}

  // Whether joining `from` and `to` (an arrow into `to` when `arrow`) keeps
  // every bound; when it does, the counts take it.
  bool join(int from, int to, bool arrow) {
    const auto a = static_cast<std::size_t>(from);
    const auto b = static_cast<std::size_t>(to);
    if (limits_.max_edges >= 0 && edges_ >= limits_.max_edges) return false;
    if (limits_.max_degree >= 0 &&
        (degree_[a] >= limits_.max_degree || degree_[b] >= limits_.max_degree)) {
      return false;
    }
    if (arrow && limits_.max_parents >= 0 && parents_[b] >= limits_.max_parents) return false;
    ++degree_[a];
    ++degree_[b];
    if (arrow) ++parents_[b];
    ++edges_;
    return true;
  }

 private:
  walk_limits limits_;
  std::vector<std::int64_t> degree_;
  std::vector<std::int64_t> parents_;
  std::int64_t edges_ = 0;
};

// random_dag's draws, each pair drawn joined within the bounds: by an arrow
// along the order, or by a line.
bit_graph random_pairs(int n, double p, std::mt19937& gen, const walk_limits& limits,
                       bool arrows) {
  if (!(p >= 0.0 && p <= 1.0)) {
    throw std::invalid_argument("random_dag: density " + std::to_string(p) +
                                " is not within [0, 1]");
  }
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[i] = i;
  for (int i = n - 1; i >= 1; --i) {
    const auto pick = static_cast<int>(
        (static_cast<std::uint64_t>(gen()) * static_cast<std::uint64_t>(i + 1)) >> 32U);
    std::swap(order[pick], order[i]);
  }
  std::vector<int> rank(static_cast<std::size_t>(n));
  for (int pos = 0; pos < n; ++pos) rank[order[pos]] = pos;
  // p * 2^32 as a whole number: p = 1 lies above every draw.
  const auto threshold = static_cast<std::uint64_t>(std::ldexp(p, 32));
  bit_graph g = make_bit_graph(n);
  bound_counts counts(n, limits);
  const bool bounded = limits.bounded();
  for (int i = 0; i < n; ++i) {
    build_checkpoint();
    for (int j = i + 1; j < n; ++j) {
      if (static_cast<std::uint64_t>(gen()) >= threshold) continue;
      const int from = rank[i] < rank[j] ? i : j;
      const int to = from == i ? j : i;
      if (bounded && !counts.join(from, to, arrows)) continue;
      set_entry(g, from, to, 1);
      if (!arrows) set_entry(g, to, from, 1);
    }
  }
  return g;
}

}  // namespace

bit_graph random_dag(int n, double p, std::mt19937& gen) {
  return random_pairs(n, p, gen, walk_limits{}, true);
}

bit_graph bounded_random_dag(int n, double p, std::mt19937& gen, const walk_limits& limits) {
  return random_pairs(n, p, gen, limits, true);
}

bit_graph bounded_random_undirected(int n, double p, std::mt19937& gen,
                                    const walk_limits& limits) {
  return random_pairs(n, p, gen, limits, false);
}

bit_graph random_dag_start(int n, double p, std::mt19937& gen) {
  return largest_chain_graph(random_dag(n, p, gen));
}
