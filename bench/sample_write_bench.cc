// Writing many small sample files: write_sample_file on 200 nodes against
// its floor, the same bytes made once and written whole by the same
// temporary-and-rename path, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "formats/files.h"
#include "graph/packed_graph.h"

namespace {

// Half of all pairs joined, as in a typical state; the writer reads bits only.
bit_matrix half_full(int n) {
  bit_matrix m = make_bit_matrix(n);
  std::mt19937 gen(1);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (i != j && gen() % 4 == 0) m.set(i, j);
    }
  }
  return m;
}

std::string scratch_name() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("ombrel-write-bench." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return (dir / "Vorn.rNet").string();
}

void BM_write_sample(benchmark::State& state) {
  const bit_matrix m = half_full(static_cast<int>(state.range(0)));
  const std::string name = scratch_name();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    if (!write_sample_file(name, m).ok()) state.SkipWithError("cannot write");
  }
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(name));
  state.SetBytesProcessed(state.iterations() * bytes);
  std::filesystem::remove_all(std::filesystem::path(name).parent_path());
}

void BM_write_floor(benchmark::State& state) {
  const bit_matrix m = half_full(static_cast<int>(state.range(0)));
  const std::string name = scratch_name();
  if (!write_sample_file(name, m).ok()) state.SkipWithError("cannot write");
  std::string text(std::filesystem::file_size(name), '\0');
  std::FILE* f = std::fopen(name.c_str(), "rb");
  const bool read = f != nullptr && std::fread(text.data(), 1, text.size(), f) == text.size();
  if (f != nullptr) std::fclose(f);
  if (!read) state.SkipWithError("cannot read");
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    if (!write_whole_file(name, text).ok()) state.SkipWithError("cannot write");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  std::filesystem::remove_all(std::filesystem::path(name).parent_path());
}

BENCHMARK(BM_write_sample)->Arg(50)->Arg(200)->Arg(1000)->MinTime(1.0);
BENCHMARK(BM_write_floor)->Arg(50)->Arg(200)->Arg(1000)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
