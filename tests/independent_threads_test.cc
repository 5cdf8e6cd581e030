// The independent mode's chains on several threads, small enough to run
// under ThreadSanitizer (the label threads): chains walk on past a warm-up
// round's end while another thread judges it, give up their thread to the
// verdict, and go back to the round's end when it settles; with more
// chains than threads they take turns at their samples. A race there
// shows as the sanitizer's report on standard error and its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace {

struct threads_case {
  const char* name;
  std::vector<std::string> options;
};

class IndependentThreads : public testing::TestWithParam<threads_case> {};

std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// A whole run, then one stopped by an iteration limit one past its warm-up:
// there the chains that walked past the settling round must come back to it.
TEST_P(IndependentThreads, WarmUpRoundsOverlapWithoutARace) {
  const threads_case& c = GetParam();
  const std::vector<std::string> run = {"--independent", "30", "--chains", "3", "--threads", "3",
                                        "--seed",        "8",  "--quiet",  "5", ""};
  scratch_dir full;
  const run_result whole = run_ombrel_in(full, with(c.options, run));
  // 4: every sample written, but their verdict failed. That is the
  // verdict's business (tests/independent_cli_test.cc), not the threads'.
  ASSERT_TRUE(whole.status == 0 || whole.status == 4) << whole.status << "\n" << whole.err;
  EXPECT_EQ(rnet_files(full), 30);
  EXPECT_EQ(whole.err.find("ThreadSanitizer"), std::string::npos) << whole.err;
  const std::string record = read_file(full.path / "Independent.n5.json");
  const std::string key = "\"warm_up_iterations\": ";
  const std::size_t at = record.find(key);
  ASSERT_NE(at, std::string::npos) << record;
  const long long warm_up = std::stoll(record.substr(at + key.size()));

  scratch_dir limited;
  const run_result stopped = run_ombrel_in(
      limited, with(with(c.options, {"--max-iterations", std::to_string(warm_up + 1)}), run));
  EXPECT_EQ(stopped.status, 3) << stopped.err;
  EXPECT_NE(stopped.err.find("ombrel: the samples need "), std::string::npos) << stopped.err;
  EXPECT_EQ(stopped.err.find("ThreadSanitizer"), std::string::npos) << stopped.err;
}

// More chains than threads: the samples are walked in turns, a chain
// moving from thread to thread between its samples. On 3 nodes, as it is
// the hand-over that is tested, not the walk.
TEST(IndependentTurns, SamplesTakeTurnsWithoutARace) {
  scratch_dir dir;
  const run_result r = run_ombrel_in(dir, {"--independent", "20", "--chains", "3", "--threads", "2",
                                           "--seed", "8", "--quiet", "3", ""});
  ASSERT_TRUE(r.status == 0 || r.status == 4) << r.status << "\n" << r.err;
  EXPECT_EQ(rnet_files(dir), 20);
  EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Walks, IndependentThreads,
                         testing::Values(threads_case{"plain", {}},
                                         threads_case{"replicas", {"--replicas", "3"}}),
                         [](const testing::TestParamInfo<threads_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
