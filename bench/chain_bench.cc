// Iterations of the walk per second, continuing from a burned-in state:
// the packed engine, the reference engine, and the floor (the same draws and
// precondition checks with every proposal rejected untested).
#include <benchmark/benchmark.h>

#include <random>

#include "burn_in.h"
#include "sampler/reference_engine.h"

namespace {

struct floor_engine : packed_engine {
  using packed_engine::packed_engine;
  bool test(const change& /*ch*/) { return false; }
};

template <class Engine>
void walk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Engine e(burned_in_graph(n));
  std::mt19937 gen(2);
  std::int64_t accepted = 0;
  for (auto _ : state) accepted += chain_step(e, gen) ? 1 : 0;
  state.SetItemsProcessed(state.iterations());
  state.counters["accepted"] = benchmark::Counter(
      static_cast<double>(accepted) / static_cast<double>(state.iterations()));
}

void BM_chain_packed(benchmark::State& state) { walk<packed_engine>(state); }
void BM_chain_reference(benchmark::State& state) { walk<reference_engine>(state); }
void BM_chain_floor(benchmark::State& state) { walk<floor_engine>(state); }

// Long enough at every size to average over many accepted moves.
BENCHMARK(BM_chain_packed)->Arg(10)->Arg(20)->Arg(40)->Arg(50)->Arg(100)->Arg(200)->Arg(500)
    ->MinTime(2.0);
BENCHMARK(BM_chain_reference)->Arg(10)->Arg(20)->Arg(40)->Arg(50)->MinTime(2.0);
BENCHMARK(BM_chain_floor)->Arg(10)->Arg(20)->Arg(40)->Arg(50)->Arg(100)->Arg(200)->Arg(500)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
