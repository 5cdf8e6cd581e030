// Iterations of the walk, continuing from two kinds of state: typical ones,
// like those a mixed run visits (about half of all pairs joined, nearly all
// by arrows), and the trapped, line-heavy states a plain walk from the empty
// graph reaches. The packed engine, the reference engine where it finishes,
// and the floor (the same draws and precondition checks with every proposal
// rejected untested).
#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include "burn_in.h"
#include "sampler/reference_engine.h"
#include "typical_states.h"

namespace {

struct floor_engine : packed_engine {
  using packed_engine::packed_engine;
  bool test(const change& /*ch*/) { return false; }
};

// On 50 and 100 nodes the recorded states of a mixed run; beyond, the
// largest chain graph of a random DAG after 4000 (200 nodes) or 2000 (500
// and 1000) iterations per node, past the point where its edges settle.
const graph_matrix& typical_graph(int n) {
  static std::map<int, graph_matrix> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  const std::int64_t per_node = n <= 200 ? 4000 : 2000;
  graph_matrix g = n == 50 || n == 100 ? recorded_typical_state(n)
                                       : dense_typical_state(n, 1, per_node * n);
  return cache.emplace(n, std::move(g)).first->second;
}

template <class Engine>
void walk(benchmark::State& state, const graph_matrix& start) {
  Engine e(start);
  std::mt19937 gen(2);
  std::int64_t accepted = 0;
  for (auto _ : state) accepted += chain_step(e, gen) ? 1 : 0;
  state.SetItemsProcessed(state.iterations());
  state.counters["accepted"] = benchmark::Counter(
      static_cast<double>(accepted) / static_cast<double>(state.iterations()));
}

template <class Engine>
void typical(benchmark::State& state) {
  walk<Engine>(state, typical_graph(static_cast<int>(state.range(0))));
}
template <class Engine>
void trapped(benchmark::State& state) {
  walk<Engine>(state, burned_in_graph(static_cast<int>(state.range(0))));
}

// The walk as a run walks it (run_chain), 4 (twister_walk - 1) iterations
// at a time: in one block, which draws from the twister, or in four, which
// draw from the generator itself. A fixed number of them, so that both walk
// through the same states with the same draws.
void BM_typical_packed_blocks(benchmark::State& state) {
  packed_engine e(typical_graph(static_cast<int>(state.range(0))));
  std::mt19937 gen(2);
  std::int64_t accepted = 0;
  const std::int64_t blocks = state.range(1);
  const std::int64_t its = 4 * (twister_walk - 1);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (std::int64_t b = 0; b < blocks; ++b) run_chain(e, accepted, its / blocks, gen);
  }
  state.SetItemsProcessed(state.iterations() * its);
}

void BM_typical_packed(benchmark::State& state) { typical<packed_engine>(state); }
void BM_typical_reference(benchmark::State& state) { typical<reference_engine>(state); }
void BM_typical_floor(benchmark::State& state) { typical<floor_engine>(state); }
void BM_trapped_packed(benchmark::State& state) { trapped<packed_engine>(state); }
void BM_trapped_reference(benchmark::State& state) { trapped<reference_engine>(state); }
void BM_trapped_floor(benchmark::State& state) { trapped<floor_engine>(state); }

// Long enough at every size to average over many accepted moves.
BENCHMARK(BM_typical_packed)->Arg(50)->Arg(100)->Arg(200)->Arg(500)->Arg(1000)->MinTime(2.0);
BENCHMARK(BM_typical_packed_blocks)
    ->ArgsProduct({{50, 100, 200, 500}, {4, 1}})
    ->Iterations(100);
BENCHMARK(BM_typical_reference)->Arg(50)->MinTime(2.0);
BENCHMARK(BM_typical_floor)->Arg(50)->Arg(100)->Arg(200)->Arg(500)->Arg(1000)->MinTime(2.0);
BENCHMARK(BM_trapped_packed)->Arg(10)->Arg(20)->Arg(40)->Arg(50)->Arg(100)->Arg(200)->Arg(500)
    ->MinTime(2.0);
BENCHMARK(BM_trapped_reference)->Arg(10)->Arg(20)->Arg(40)->Arg(50)->MinTime(2.0);
BENCHMARK(BM_trapped_floor)->Arg(10)->Arg(20)->Arg(40)->Arg(50)->Arg(100)->Arg(200)->Arg(500)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
