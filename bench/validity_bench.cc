// The validity test on states of the walk: reference against packed.
#include <benchmark/benchmark.h>

#include "burn_in.h"
#include "graph/packed_validity.h"
#include "graph/reference_validity.h"

namespace {

void BM_validity_reference(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const graph_matrix& graph = burned_in_graph(n);
  // The work matrices are made once and handed to every call, so their allocation stays outside
  // the timing.
  graph_matrix reach = make_matrix(n);
  graph_matrix marks = make_matrix(n);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // The result is otherwise unused; this keeps the compiler from dropping the call being timed.
    benchmark::DoNotOptimize(is_valid_graph(graph, reach, marks));
  }
}

void BM_validity_packed(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const graph_matrix& graph = burned_in_graph(n);
  // Packed once before the loop, so the figure covers the check and not the conversion.
  const bit_graph g = to_bit_graph(graph);
  bit_matrix reach = make_bit_matrix(n);
  bit_matrix marks = make_bit_matrix(n);
  validity_workspace ws = make_validity_workspace(n);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(packed::is_valid(g, reach, marks, ws));
  }
}

// Both benchmarks take the same sizes, so their rows compare pair by pair.
BENCHMARK(BM_validity_reference)->Arg(10)->Arg(20)->Arg(40);
BENCHMARK(BM_validity_packed)->Arg(10)->Arg(20)->Arg(40);

}  // namespace

BENCHMARK_MAIN();
