// Iterations of the walk under --max-degree 4 on thousands of nodes,
// continuing from a burned-in state: the packed engine against the floor
// (the same draws, precondition and bound checks with every proposal
// rejected untested). The graphs stay sparse, so the cost per iteration
// should grow no faster than n.
#include <benchmark/benchmark.h>

#include <random>

#include "burn_in.h"

namespace {

constexpr int max_degree = 4;

struct floor_engine : packed_engine {
  using packed_engine::packed_engine;
  bool test(const change& /*ch*/) { return false; }
};

template <class Engine>
void walk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Engine e(burned_in_bounded_graph(n, max_degree));
  walk_limits limits;
  limits.max_degree = max_degree;
  limited_rules rules(limits, e);
  std::mt19937 gen(2);
  std::int64_t accepted = 0;
  for (auto _ : state) accepted += chain_step(e, gen, rules) ? 1 : 0;
  state.SetItemsProcessed(state.iterations());
  state.counters["accepted"] = benchmark::Counter(
      static_cast<double>(accepted) / static_cast<double>(state.iterations()));
  state.counters["edges"] = benchmark::Counter(static_cast<double>(rules.edges()));
}

void BM_bounded_packed(benchmark::State& state) { walk<packed_engine>(state); }
void BM_bounded_floor(benchmark::State& state) { walk<floor_engine>(state); }

// Only a few proposals in ten thousand reach the test here, so each run
// needs millions of iterations to see thousands of tests.
BENCHMARK(BM_bounded_packed)->Arg(1000)->Arg(2000)->Arg(5000)->MinTime(5.0);
BENCHMARK(BM_bounded_floor)->Arg(1000)->Arg(2000)->Arg(5000)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
