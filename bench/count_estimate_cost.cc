// What the count's estimate costs on one thread and on the count's pool of
// threads, from the histograms a count wrote: its groups made as the count
// makes them (G contiguous stretches of each chain's blocks), then the
// estimate with its jackknife solved R times on each in turn, and the ratio
// of the times (one thread over the pool). Both must give the same
// estimate and error to the bit.
//
//   count_estimate_cost HISTOGRAMS_CSV N_VARS [THREADS] [GROUPS_A_CHAIN] [REPEATS]
//   (defaults 7, 16 and 3)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "exact/sparse_classes.h"
#include "measures/counting/count_estimate.h"
#include "sampler/tempering/copy_pool.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// chain -> block -> copy -> edges -> samples, and the weights by copy.
struct histograms_file {
  std::map<int, std::map<int, std::map<int, std::map<std::int64_t, double>>>> blocks;
  std::map<int, double> weights;
};

bool read_histograms(const char* name, histograms_file& h) {
  std::ifstream f(name);
  std::string line;
  if (!std::getline(f, line) || line != "chain,block,copy,weight,edges,samples") return false;
  while (std::getline(f, line)) {
    std::stringstream s(line);
    std::string item[6];
    for (std::string& x : item) std::getline(s, x, ',');
    const int copy = std::stoi(item[2]);
    h.blocks[std::stoi(item[0])][std::stoi(item[1])][copy][std::stoll(item[4])] +=
        std::stod(item[5]);
    h.weights[copy] = std::stod(item[3]);
  }
  return !h.blocks.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 6) {
    std::fprintf(stderr,
                 "usage: count_estimate_cost HISTOGRAMS_CSV N_VARS [THREADS] [GROUPS_A_CHAIN] "
                 "[REPEATS]\n");
    return 2;
  }
  const int n = std::atoi(argv[2]);
  const int threads = argc > 3 ? std::atoi(argv[3]) : 7;
  const int per_chain = argc > 4 ? std::atoi(argv[4]) : 16;
  const int repeats = argc > 5 ? std::atoi(argv[5]) : 3;
  histograms_file h;
  if (n < 2 || threads < 1 || per_chain < 1 || repeats < 1 || !read_histograms(argv[1], h)) {
    std::fprintf(stderr, "count_estimate_cost: bad arguments or no histograms in %s\n", argv[1]);
    return 2;
  }
  std::vector<double> weights;
  for (const auto& [copy, w] : h.weights) weights.push_back(w);
  std::vector<ladder_histograms> groups;
  for (auto& [chain, blocks] : h.blocks) {
    const int count = static_cast<int>(blocks.size());
    const int g_count = std::min(per_chain, count);
    for (int g = 0; g < g_count; ++g) {
      ladder_histograms group(weights.size());
      for (int b = g * count / g_count; b < (g + 1) * count / g_count; ++b) {
        for (const auto& [copy, edges] : blocks[b]) {
          for (const auto& [e, samples] : edges) group[copy].add(e, samples);
        }
      }
      groups.push_back(std::move(group));
    }
  }
  std::vector<double> known;
  for (const double g : sparse_class_counts(n, 5, 1))
    known.push_back(g > 0 ? std::log(g) : -INFINITY);
  copy_pool pool(static_cast<unsigned>(threads));
  const for_each_index on_pool =
      [&pool](std::size_t count, const std::function<void(std::size_t)>& f) { pool.run(count, f); };
  std::printf("%zu groups of %zu copies, %u threads\n", groups.size(), weights.size(),
              pool.threads());
  double one = 0;
  double many = 0;
  bool same = true;
  for (int r = 0; r < repeats; ++r) {
    auto start = std::chrono::steady_clock::now();
    const count_estimate a = estimate_count(weights, groups, count_method::multistate, known);
    const double t1 = seconds_since(start);
    start = std::chrono::steady_clock::now();
    const count_estimate b =
        estimate_count(weights, groups, count_method::multistate, known, on_pool);
    const double tp = seconds_since(start);
    one += t1;
    many += tp;
    same = same && a.sums.log_count == b.sums.log_count && a.log_count_se == b.log_count_se;
    std::printf("ln count %.4f +- %.4f: one thread %.2f s, the pool %.2f s\n", a.sums.log_count,
                a.log_count_se, t1, tp);
  }
  std::printf("time ratio (one thread / the pool): %.2f; the same estimate and error: %s\n",
              one / many, same ? "yes" : "NO");
  return same ? 0 : 1;
}
