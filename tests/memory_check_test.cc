// The memory check, with the memory it may use given, and the engines'
// estimates against what they really hold.
#include <gtest/gtest.h>

#include <random>

#include "driver/memory_check.h"
#include "graph/matrix.h"
#include "graph/packed_graph.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"
#include "sampler/reference_engine.h"

namespace {

// 20000 nodes would allocate here (about 560 MB for the packed engine), but
// not within 100 MB.
TEST(MemoryCheck, RefusesWhatDoesNotFitTheGivenMemory) {
  const std::string refused = check_memory(20000, false, 100e6);
  EXPECT_EQ(refused.rfind("not enough memory for 20000 nodes (about 5", 0), 0U) << refused;
  EXPECT_NE(refused.find(" MB needed, 100 MB on this machine)"), std::string::npos) << refused;
  EXPECT_EQ(check_memory(20000, false, 1e9), "");
  // The reference engine beside it needs 16 bytes a pair of nodes more.
  EXPECT_NE(check_memory(20000, true, 1e9), "");
  EXPECT_EQ(check_memory(20000, true, 8e9), "");
  // Unknown memory: no check.
  EXPECT_EQ(check_memory(20000, true, 0.0), "");
}

// Chains that run at once each hold an engine.
TEST(MemoryCheck, CountsEveryChainThatRunsAtOnce) {
  EXPECT_EQ(check_memory(20000, false, 1e9, 1), "");
  const std::string refused = check_memory(20000, false, 1e9, 2);
  EXPECT_EQ(refused.rfind("not enough memory for 20000 nodes in each of 2 chains at once (about 1", 0),
            0U)
      << refused;
}

// With replica exchange every copy of every chain holds an engine.
TEST(MemoryCheck, CountsEveryCopyOfEveryChain) {
  EXPECT_EQ(check_memory(20000, false, 1e9, 1, 1), "");
  const std::string copies = check_memory(20000, false, 1e9, 1, 2);
  EXPECT_EQ(copies.rfind("not enough memory for 20000 nodes in each of 2 copies (about 1", 0), 0U)
      << copies;
  const std::string both = check_memory(20000, false, 1.2e9, 2, 3);
  EXPECT_EQ(both.rfind("not enough memory for 20000 nodes in each of 2 chains at once, 3 copies "
                       "each (about 3",
                       0),
            0U)
      << both;
}

// The estimate counts every matrix and array an engine holds, also once the
// walk has grown its lists, and not much more.
TEST(MemoryCheck, EstimatesCoverWhatTheEnginesHold) {
  for (const int n : {1, 2, 63, 64, 65, 200, 700}) {
    packed_engine e(make_bit_graph(n));
    std::mt19937 gen(static_cast<std::uint32_t>(n));
    std::int64_t success = 0;
    run_chain(e, success, 20000, gen);
    const auto held = static_cast<double>(e.heap_bytes());
    EXPECT_LE(held, packed_engine::bytes_for(n)) << n;
    EXPECT_GE(held, 0.9 * packed_engine::bytes_for(n)) << n;
  }
  for (const int n : {1, 10, 100}) {
    const reference_engine e(make_matrix(n));
    double held = 0;
    for (const graph_matrix* m : {&e.graph, &e.reach, &e.cand_reach, &e.cand_marks}) {
      held += static_cast<double>(m->capacity() * sizeof(graph_matrix::value_type));
      for (const auto& row : *m) held += static_cast<double>(row.capacity() * sizeof(row[0]));
    }
    EXPECT_DOUBLE_EQ(held, reference_engine::bytes_for(n)) << n;
  }
}

}  // namespace
