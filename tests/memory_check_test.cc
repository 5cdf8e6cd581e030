// The memory check, with the memory it may use given, and the engines'
// estimates against what they really hold.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "run/services/memory_check.h"
#include "run/services/memory_limits.h"
#include "graph/matrix.h"
#include "graph/packed_graph.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"
#include "sampler/reference_engine.h"

namespace {

// 20000 nodes would allocate here (about 560 MB for the packed engine and
// 400 MB for the text of its checkpoint), but not within 100 MB.
TEST(MemoryCheck, RefusesWhatDoesNotFitTheGivenMemory) {
  const std::string refused = check_memory(20000, false, 100e6);
  EXPECT_EQ(refused.rfind("not enough memory for 20000 nodes (about 9", 0), 0U) << refused;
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

// With replica exchange every copy of every chain holds an engine, and its
// graph in the chain's checkpoint text.
TEST(MemoryCheck, CountsEveryCopyOfEveryChain) {
  EXPECT_EQ(check_memory(20000, false, 1e9, 1, 1), "");
  const std::string copies = check_memory(20000, false, 1e9, 1, 2);
  EXPECT_EQ(copies.rfind("not enough memory for 20000 nodes in each of 2 copies (about 1", 0), 0U)
      << copies;
  const std::string both = check_memory(20000, false, 1.2e9, 2, 3);
  EXPECT_EQ(both.rfind("not enough memory for 20000 nodes in each of 2 chains at once, 3 copies "
                       "each (about 5",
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

namespace {

// The limit that applies is named in the message.
TEST(MemoryCheck, NamesTheLimitThatApplies) {
  const std::string refused =
      check_memory(20000, false, memory_limit{100e6, "left under the address-space limit, ulimit -v"});
  EXPECT_NE(refused.find(" MB needed, 100 MB left under the address-space limit, ulimit -v)"),
            std::string::npos)
      << refused;
  EXPECT_EQ(check_memory(20000, false, memory_limit{0, "unknown"}), "");
}

// Figures as messages give them: a few copies of a small graph need far
// less than a megabyte, and "0 MB needed" would say nothing.
TEST(MemoryCheck, FiguresKeepTheirSize) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.5, "1 kB"}, {138e3, "138 kB"}, {1e6, "1.0 MB"}, {6.72e6, "6.7 MB"}, {565.4e6, "565 MB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text) << bytes;
  // A limit used up before the engines leaves nothing, said as such.
  const std::string none = check_memory(300, false, memory_limit{1, "left under ulimit -v"}, 40);
  EXPECT_NE(none.find("needed, nothing left under ulimit -v)"), std::string::npos) << none;
}

TEST(MemoryLimits, MemAvailableFromMeminfo) {
  const std::string meminfo =
      "MemTotal:       32768000 kB\n"
      "MemFree:         1000000 kB\n"
      "MemAvailable:   24254688 kB\n"
      "Buffers:          123456 kB\n";
  EXPECT_DOUBLE_EQ(meminfo_available_bytes(meminfo), 24254688.0 * 1024);
  // Old kernels have no MemAvailable; a damaged line counts as none.
  EXPECT_DOUBLE_EQ(meminfo_available_bytes("MemTotal: 1000 kB\nMemFree: 500 kB\n"), 0.0);
  EXPECT_DOUBLE_EQ(meminfo_available_bytes("MemAvailable: 12x kB\n"), 0.0);
}

TEST(MemoryLimits, CgroupLimitFiles) {
  EXPECT_EQ(cgroup_limit_bytes("536870912\n"), 536870912.0);
  EXPECT_EQ(cgroup_limit_bytes("max\n"), std::nullopt);
  // cgroup v1 without a limit.
  EXPECT_EQ(cgroup_limit_bytes("9223372036854771712\n"), std::nullopt);
  EXPECT_EQ(cgroup_limit_bytes(""), std::nullopt);
  EXPECT_EQ(cgroup_limit_bytes("-1\n"), std::nullopt);
}

// A machine with both hierarchies (v1 controllers and a v2 beside them),
// and a container that sees only v2, its own cgroup at the top.
TEST(MemoryLimits, CgroupsFromMountinfoAndProcCgroup) {
  const std::string hybrid_mounts =
      "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
      "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime shared:5 - cgroup cgroup rw,memory\n"
      "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  const cgroup_mounts hybrid = parse_mountinfo(hybrid_mounts);
  ASSERT_TRUE(hybrid.memory && hybrid.unified);
  EXPECT_EQ(hybrid.memory->point, "/sys/fs/cgroup/memory");
  EXPECT_EQ(hybrid.unified->point, "/sys/fs/cgroup/unified");
  const cgroup_paths hybrid_paths = parse_proc_cgroup(
      "9:name=systemd:/\n4:memory:/jobs/42\n1:cpu:/\n0::/\n");
  EXPECT_EQ(hybrid_paths.memory, "/jobs/42");
  EXPECT_EQ(hybrid_paths.unified, "/");
  EXPECT_EQ(cgroup_limit_files(*hybrid.memory, "/jobs/42", "memory.limit_in_bytes"),
            (std::vector<std::string>{"/sys/fs/cgroup/memory/jobs/42/memory.limit_in_bytes",
                                      "/sys/fs/cgroup/memory/jobs/memory.limit_in_bytes",
                                      "/sys/fs/cgroup/memory/memory.limit_in_bytes"}));

  const cgroup_mounts container = parse_mountinfo(
      "1049 1048 0:27 /docker/abc /sys/fs/cgroup ro,nosuid - cgroup2 cgroup rw,nsdelegate\n");
  ASSERT_TRUE(container.unified);
  EXPECT_FALSE(container.memory);
  EXPECT_EQ(container.unified->root, "/docker/abc");
  // A controller list that names memory among others counts for v1.
  EXPECT_EQ(parse_proc_cgroup("5:cpu,memory:/a:b\n").memory, "/a:b");
  EXPECT_FALSE(parse_proc_cgroup("0::/x\n").memory);
  EXPECT_EQ(cgroup_limit_files(*container.unified, "/docker/abc/job", "memory.max"),
            (std::vector<std::string>{"/sys/fs/cgroup/job/memory.max",
                                      "/sys/fs/cgroup/memory.max"}));
  // A cgroup outside what the mount shows has no file there.
  EXPECT_TRUE(cgroup_limit_files(*container.unified, "/other", "memory.max").empty());
  EXPECT_TRUE(cgroup_limit_files(*container.unified, "/docker/abcd", "memory.max").empty());
}

TEST(MemoryLimits, TheSmallestKnownLimitApplies) {
  const memory_limit l = smallest_limit(
      {{8e9, "available on this machine, MemAvailable"}, {0, "unknown"}, {2e9, "cgroup"},
       {3e9, "ulimit"}});
  EXPECT_EQ(l.what, "cgroup");
  EXPECT_DOUBLE_EQ(l.bytes, 2e9);
  EXPECT_DOUBLE_EQ(smallest_limit({{0, "unknown"}}).bytes, 0.0);
}

}  // namespace
