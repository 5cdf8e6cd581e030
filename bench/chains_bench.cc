// Throughput of K chains side by side, each on its own thread with its own
// engine and stream, against one chain: iterations per second of all
// chains together, continuing from a burned-in state. Every chain walks
// for the same stretch of wall time, so a chain whose moves happen to cost
// more does not leave the others idle at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "burn_in.h"
#include "sampler/chain_streams.h"

namespace {

constexpr auto stretch = std::chrono::milliseconds(200);
constexpr std::int64_t steps_between_looks = 256;

void BM_chains(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto k = static_cast<unsigned>(state.range(1));
  const graph_matrix& start = burned_in_graph(n);
  std::int64_t total_steps = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    std::atomic<bool> stop{false};
    std::latch ready(static_cast<std::ptrdiff_t>(k) + 1);
    std::vector<std::int64_t> steps(k, 0);
    std::vector<std::jthread> chains;
    chains.reserve(k);
    for (unsigned c = 0; c < k; ++c) {
      chains.emplace_back([&, c] {
        // Built in its own thread, so that its rows live in that thread's memory.
        packed_engine e(start);
        std::mt19937 gen = chain_generator(1, c);
        std::int64_t success = 0;
        std::int64_t done = 0;
        ready.arrive_and_wait();
        while (!stop.load(std::memory_order_relaxed)) {
          run_chain(e, success, steps_between_looks, gen);
          done += steps_between_looks;
        }
        benchmark::DoNotOptimize(success);
        steps[c] = done;
      });
    }
    ready.arrive_and_wait();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(stretch);
    stop = true;
    chains.clear();  // joins
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    for (const std::int64_t s : steps) total_steps += s;
  }
  state.SetItemsProcessed(total_steps);
  state.counters["chains"] = k;
}

// K = 1, 2, 4 and the number of cores, on 20 and 100 nodes.
void chain_counts(benchmark::internal::Benchmark* b) {
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  std::vector<unsigned> ks = {1, 2, 4, cores};
  std::sort(ks.begin(), ks.end());
  ks.erase(std::unique(ks.begin(), ks.end()), ks.end());
  for (const int n : {20, 100}) {
    for (const unsigned k : ks) b->Args({n, static_cast<std::int64_t>(k)});
  }
}

BENCHMARK(BM_chains)->Apply(chain_counts)->UseManualTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
