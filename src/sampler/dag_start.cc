#include "sampler/dag_start.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graph/largest_chain_graph.h"

double spread_density(std::uint32_t chain) {
  constexpr double golden = 0.6180339887498949;
  const double turn = 0.5 + static_cast<double>(chain) * golden;
  return 0.3 + 0.4 * (turn - std::floor(turn));
}

bit_graph random_dag(int n, double p, std::mt19937& gen) {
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
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (static_cast<std::uint64_t>(gen()) >= threshold) continue;
      if (rank[i] < rank[j]) {
        set_entry(g, i, j, 1);
      } else {
        set_entry(g, j, i, 1);
      }
    }
  }
  return g;
}

bit_graph random_dag_start(int n, double p, std::mt19937& gen) {
  return largest_chain_graph(random_dag(n, p, gen));
}
