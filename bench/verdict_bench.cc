// The warm-up's verdict between two rounds of an independent run, where
// every chain waits for it: 8 chains of 2000 draws (the most the warm-up
// holds) of 8 measures, five that vary (AR(1) series of correlation 0.9,
// two of them 0/1 fractions) and three constant, as the indicators are on
// dense graphs. The argument is the number of threads (0: the machine's).
// And one autocorrelation of 4000 draws, the transform the verdict repeats.
#include <benchmark/benchmark.h>

#include <vector>

#include "diagnostics/autocorrelation.h"
#include "diagnostics/warm_up.h"
#include "sampler/parallel.h"
#include "verdict_draws.h"

namespace {

std::vector<chain_draws> warm_up_draws() {
  std::vector<chain_draws> window;
  for (std::uint64_t q = 0; q < 8; ++q) {
    if (q >= 5) {
      window.emplace_back(8, std::vector<double>(2000, 0.0));
    } else {
      window.push_back(draws(q + 1, 8, 2000, 0.9, q >= 3 ? 0.3 : 0.0));
    }
  }
  return window;
}

void BM_judge_warm_up(benchmark::State& state) {
  const std::vector<chain_draws> window = warm_up_draws();
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(judge_warm_up(window, window_rule{}, lend_threads(threads)));
  }
}

void BM_autocorrelation(benchmark::State& state) {
  const std::vector<double> x = draws(9, 1, static_cast<std::size_t>(state.range(0)), 0.9)[0];
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(autocorrelation(x));
  }
}

BENCHMARK(BM_judge_warm_up)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_autocorrelation)->Arg(4000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
