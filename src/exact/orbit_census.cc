/*
 * Counts labelled graphs on n nodes by extending one representative per class on n-1 nodes and
 * weighting each valid extension by the class's number of labellings. Parallel tasks each take up
 * to 16 classes of the chosen part, fill a private census, and merge it into the total under a
 * mutex. The count of valid graphs is taken before the walk's limits are applied, so only the sums
 * by edges depend on them.
 */
#include "exact/orbit_census.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <stdexcept>

#include "exact/node_extension.h"
#include "sampler/parallel.h"
#include "exact/unlabelled_graphs.h"
#include "graph/packed_validity.h"

namespace {

// On overflow the builtin still stores the wrapped value in `a`, so a census is not usable after
// the throw.
void add_checked(std::int64_t& a, std::int64_t b) {
  if (__builtin_add_overflow(a, b, &a)) {
    throw std::overflow_error("an exact sum leaves 64 bits");
  }
}

void add_level(level_sums& a, const level_sums& b) {
  add_checked(a.graphs, b.graphs);
  for (std::size_t k = 0; k < measure_count; ++k) {
    add_checked(a.sum[k], b.sum[k]);
    add_checked(a.sum_of_squares[k], b.sum_of_squares[k]);
  }
}

// The bounds of the walk on one graph, as limited_rules counts them: a
// node's neighbours, the arrows into it, and the edges (a line once).
bool within_limits(const bit_graph& g, const walk_limits& limits) {
  if (!limits.bounded()) return true;
  const int n = node_count(g);
  std::int64_t edges = 0;
  for (int a = 0; a < n; ++a) {
    std::int64_t degree = 0;
    std::int64_t parents = 0;
    for (int b = 0; b < n; ++b) {
      if (a == b || !adjacent(g, a, b)) continue;
      ++degree;
      parents += is_arrow(g, b, a) ? 1 : 0;
      edges += is_arrow(g, a, b) || (a < b && is_line(g, a, b)) ? 1 : 0;
    }
    if (limits.max_degree >= 0 && degree > limits.max_degree) return false;
    if (limits.max_parents >= 0 && parents > limits.max_parents) return false;
  }
  return limits.max_edges < 0 || edges <= limits.max_edges;
}

std::int64_t factorial(int k) {
  std::int64_t f = 1;
  for (int i = 2; i <= k; ++i) f *= i;
  return f;
}

}  // namespace

int max_orbit_nodes() { return std::min(8, max_canonical_nodes() + 1); }

void add_census(orbit_census& a, const orbit_census& b) {
  add_checked(a.valid, b.valid);
  // Only ever grows `a`, so a default-constructed census can be the running total.
  if (a.by_edges.size() < b.by_edges.size()) a.by_edges.resize(b.by_edges.size());
  for (std::size_t e = 0; e < b.by_edges.size(); ++e) add_level(a.by_edges[e], b.by_edges[e]);
  a.classes += b.classes;
  a.candidates += b.candidates;
  a.valid_extensions += b.valid_extensions;
}

orbit_census count_by_orbits(int n, const walk_limits& limits,
                             const std::vector<canonical_code>& smaller, census_split split,
                             int threads) {
  const auto levels = static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) / 2 + 1;
  orbit_census total;
  total.by_edges.resize(levels);
  const std::int64_t labellings = factorial(n - 1);
  // Tasks of a few classes each, so that threads stay busy to the end.
  constexpr std::size_t chunk = 16;
  const auto parts = static_cast<std::size_t>(split.parts);
  const auto part = static_cast<std::size_t>(split.part);
  // The number of indices part, part + parts, ... below smaller.size(), rounded up: 10 classes in
  // 3 parts give part 1 (10 - 1 + 2) / 3 = 3, classes 1, 4 and 7. The guard keeps the unsigned
  // subtraction from wrapping when the part has none.
  const std::size_t in_part = smaller.size() > part ? (smaller.size() - part + parts - 1) / parts : 0;
  const std::size_t tasks = (in_part + chunk - 1) / chunk;
  const std::size_t edges_at = static_cast<std::size_t>(
      std::find(measure_names.begin(), measure_names.end(), "edges") - measure_names.begin());
  std::mutex merge;
  parallel_for(static_cast<int>(tasks), threads, [&](int t) {
    node_extension extension(n);
    bit_matrix reach = make_bit_matrix(n);
    bit_matrix marks = make_bit_matrix(n);
    validity_workspace ws = make_validity_workspace(n);
    orbit_census local;
    local.by_edges.resize(levels);
    const std::size_t first = static_cast<std::size_t>(t) * chunk;
    for (std::size_t k = first; k < std::min(in_part, first + chunk); ++k) {
      const canonical_code& c = smaller[part + k * parts];
      // The division is exact, since the automorphisms form a subgroup of the (n-1)! permutations.
      // For n = 4, a class with 2 automorphisms weighs 3! / 2 = 3.
      const std::int64_t weight = labellings / static_cast<std::int64_t>(c.automorphisms);
      ++local.classes;
      extension.extend(c.code, [&](const bit_graph& g, std::uint64_t /*code*/) {
        ++local.candidates;
        if (!packed::is_valid(g, reach, marks, ws)) return;
        ++local.valid_extensions;
        local.valid += weight;
        if (!within_limits(g, limits)) return;
        const auto values = measure_values(measure(g));
        // The edge count among the measures selects the level, so by_edges needs n(n-1)/2 + 1
        // entries.
        level_sums& s = local.by_edges[static_cast<std::size_t>(values[edges_at])];
        s.graphs += weight;
        for (std::size_t m = 0; m < measure_count; ++m) {
          const auto v = static_cast<std::int64_t>(values[m]);
          s.sum[m] += weight * v;
          s.sum_of_squares[m] += weight * v * v;
        }
      });
    }
    const std::lock_guard<std::mutex> hold(merge);
    add_census(total, local);
  });
  return total;
}

orbit_census count_by_orbits(int n, const walk_limits& limits, int threads) {
  const std::vector<canonical_code> smaller = unlabelled_acyclic_graphs(n - 1, threads);
  return count_by_orbits(n, limits, smaller, census_split{}, threads);
}
