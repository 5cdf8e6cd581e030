// What the exact counts by isomorphism classes cost as the nodes grow: for
// each n, the classes on n-1 nodes (and the time to build them from those on
// n-2), the extensions tested for validity, the valid ones, and the time per
// tested extension.
//
//   exact_cost N [THREADS]     (N from 2 to 8; THREADS default 6)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "exact/orbit_census.h"
#include "exact/unlabelled_graphs.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: exact_cost N [THREADS]\n");
    return 2;
  }
  const int most = std::atoi(argv[1]);
  const int threads = argc == 3 ? std::atoi(argv[2]) : 6;
  if (most < 2 || most > max_orbit_nodes() || threads < 1) {
    std::fprintf(stderr, "exact_cost: N from 2 to %d, THREADS at least 1\n",
                 max_orbit_nodes());
    return 2;
  }
  std::printf("n classes_on_n-1 class_seconds candidates valid_extensions valid_graphs "
              "count_seconds ns_per_candidate threads\n");
  std::vector<canonical_code> classes = unlabelled_acyclic_graphs(0, threads);
  double class_seconds = 0;
  for (int n = 1; n <= most; ++n) {
    const auto start = std::chrono::steady_clock::now();
    const orbit_census c = count_by_orbits(n, walk_limits{}, classes, census_split{}, threads);
    const double count_seconds = seconds_since(start);
    std::printf("%d %zu %.2f %lld %lld %lld %.2f %.1f %d\n", n, classes.size(), class_seconds,
                static_cast<long long>(c.candidates), static_cast<long long>(c.valid_extensions),
                static_cast<long long>(c.valid), count_seconds,
                1e9 * count_seconds * threads / static_cast<double>(c.candidates), threads);
    std::fflush(stdout);
    if (n == most) break;
    const auto build = std::chrono::steady_clock::now();
    classes = extend_classes(n, classes, threads);
    class_seconds = seconds_since(build);
  }
  return 0;
}
