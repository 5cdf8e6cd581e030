// The names the run writes its files under and the names ombrel-stats
// reads them by: every field a writer puts in a name comes back from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/files.h"
#include "stats/run_files.h"

namespace {

struct named_run {
  std::string path;
  std::int32_t n;
  std::int32_t n_its;
  std::optional<std::uint32_t> chain;
  std::int64_t sample;
};

const std::vector<named_run> runs = {
    {"out/", 5, 1000, std::nullopt, 3},
    {"", 1, 0, std::nullopt, 1},
    {"run.v2/", 12, 2147483647, 4095, 2147483647},
    // Folders and prefixes that look like parts of a name.
    {"Vorn.n9.x/", 9, 10, 0, 10},
    {"runs/Trace.n3.i4.", 30, 200, 7, 100},
    {"a.chain3.sample4.", 2, 1, 12, 1},
};

TEST(FileNames, TheReaderGivesBackWhatTheWritersPutIn) {
  for (const named_run& r : runs) {
    SCOPED_TRACE(r.path);
    const std::optional<file_role> sample =
        role_of(sample_file_name(r.path, r.n, r.n_its, r.chain, r.sample));
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->what, file_role::kind::sample);
    EXPECT_EQ(sample->n, r.n);
    EXPECT_EQ(sample->n_its, r.n_its);
    EXPECT_EQ(sample->chain, r.chain);
    EXPECT_EQ(sample->sample, r.sample);
    const std::optional<file_role> trace =
        role_of(trace_file_name(r.path, r.n, r.n_its, r.chain));
    ASSERT_TRUE(trace.has_value());
    EXPECT_EQ(trace->what, file_role::kind::trace);
    EXPECT_EQ(trace->n, r.n);
    EXPECT_EQ(trace->n_its, r.n_its);
    EXPECT_EQ(trace->chain, r.chain);
    // Neither the summary nor the checkpoint passes for a run file.
    EXPECT_FALSE(role_of(summary_file_name(r.path, r.n, r.n_its, r.chain)).has_value());
    EXPECT_FALSE(role_of(checkpoint_file_name(r.path, r.n, r.n_its, r.chain)).has_value());
  }
}

TEST(FileNames, AChainsNamesAreTheNamesOfEachFile) {
  for (const named_run& r : runs) {
    SCOPED_TRACE(r.path);
    const chain_names names = chain_names_for(r.path, r.n, r.n_its, r.chain);
    EXPECT_EQ(names.sample(r.sample), sample_file_name(r.path, r.n, r.n_its, r.chain, r.sample));
    EXPECT_EQ(names.summary, summary_file_name(r.path, r.n, r.n_its, r.chain));
    EXPECT_EQ(names.trace, trace_file_name(r.path, r.n, r.n_its, r.chain));
    EXPECT_EQ(names.checkpoint, checkpoint_file_name(r.path, r.n, r.n_its, r.chain));
    EXPECT_EQ(names.exchange, exchange_file_name(r.path, r.n, r.n_its, r.chain));
  }
}

}  // namespace
