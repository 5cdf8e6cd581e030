// How often the family-wise verdict on independent samples fails: sets of
// eight quantities shaped like a run's measures (four Gaussian, two 0/1
// fractions at 3%, two at 0.3%) over 400 draws, on 4 chains of 100 and 8
// chains of 50. With every quantity independent the count is the false
// alarms (the verdict aims at 1 in 100); with the first Gaussian an AR(1)
// series of correlation rho it is the power against a quantity worth
// (1 - rho) / (1 + rho) of its draws.
//
//   verdict_calibration [seeds [first_seed [threads]]]   (2000 1 4)
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/verdict.h"
#include "verdict_draws.h"

namespace {

struct tally {
  std::atomic<int> any{0};         // the verdict fails
  std::atomic<int> correlated{0};  // the first quantity fails
};

void judge_seed(std::uint64_t seed, std::size_t chains, double rho, tally& t) {
  const std::size_t length = 400 / chains;
  std::vector<named_draws> set;
  const double fractions[] = {0, 0, 0, 0, 0.03, 0.03, 0.003, 0.003};
  const char* names[] = {"g0", "g1", "g2", "g3", "f0", "f1", "r0", "r1"};
  for (std::size_t i = 0; i < 8; ++i) {
    set.push_back({names[i],
                   draws(seed * 100 + i, chains, length, i == 0 ? rho : 0, fractions[i])});
  }
  verdict_rule rule;
  rule.rule = ess_rule::independent_draws;
  const chains_verdict v = judge_chains(set, rule);
  if (!v.good) ++t.any;
  if (!v.quantities[0].good) ++t.correlated;
}

}  // namespace

int main(int argc, char** argv) {
  const int seeds = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int first = argc > 2 ? std::atoi(argv[2]) : 1;
  const int threads = argc > 3 ? std::atoi(argv[3]) : 4;
  std::printf("%-14s %6s %8s %10s %12s\n", "chains", "rho", "seeds", "failed", "first_failed");
  for (const std::size_t chains : {4, 8}) {
    for (const double rho : {0.0, 0.3, 0.6}) {
      tally t;
      std::atomic<int> next{first};
      std::vector<std::thread> pool;
      pool.reserve(static_cast<std::size_t>(threads));
      for (int k = 0; k < threads; ++k) {
        pool.emplace_back([&] {
          for (int s = next++; s < first + seeds; s = next++) {
            judge_seed(static_cast<std::uint64_t>(s), chains, rho, t);
          }
        });
      }
      for (std::thread& p : pool) p.join();
      std::printf("%zu x %-10zu %6.1f %8d %10d %12d\n", chains, 400 / chains, rho, seeds,
                  t.any.load(), t.correlated.load());
    }
  }
}
