// Random bit flips in checkpoints: a damaged checkpoint must never resume
// into files other than those of the run never stopped. The checksum line
// refuses every flip; the checks of the lines alone (a flip sealed again,
// as a deliberate edit would be) are counted beside it for comparison.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "formats/checkpoint.h"
#include "formats/checkpoint_lines.h"
#include "formats/replica_checkpoint.h"
#include "run_binary.h"

namespace {

using file_map = std::map<std::string, std::string>;

const char* const checkpoint_name = "out/Checkpoint.n3.i100.txt";

// A run of 3 nodes whose summary cannot be written keeps its checkpoint at
// the end of its walk; resumed, it writes the summary.
const std::vector<std::string> plain_run = {"--seed", "5", "3", "100", "3", "out/"};
const std::vector<std::string> replica_run = {
    "--seed", "5", "--ladder", "1,0.5,0.25", "--swap-every", "50", "--max-edges",
    "2",      "3", "100",      "3",          "out/"};

sampling_job plain_job() {
  sampling_job job;
  job.n_vars = 3;
  job.n_its = 100;
  job.n_samples = 3;
  job.path = "out/";
  job.seed = 5;
  return job;
}

sampling_job replica_job() {
  sampling_job job = plain_job();
  job.limits.max_edges = 2;
  job.replicas.weights = {1, 0.5, 0.25};
  job.replicas.swap_every = 50;
  return job;
}

bool is_temporary(const std::string& name) { return name.find(".writing.") != std::string::npos; }

file_map final_files(const scratch_dir& dir) {
  file_map files;
  for (const auto& [name, text] : written_files(dir)) {
    if (!is_temporary(name)) files[name] = text;
  }
  return files;
}

// The checkpoint a run of `args` keeps, and the files of the run whole.
struct reference {
  std::string checkpoint;
  file_map whole;
};

reference make_reference(const std::vector<std::string>& args) {
  reference ref;
  {
    scratch_dir dir;
    fs::create_directories(dir.path / "out/TessivarSummary.n3.i100.txt");
    EXPECT_EQ(run_ombrel_in(dir, args).status, 1);
    ref.checkpoint = read_file(dir.path / checkpoint_name);
  }
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  EXPECT_EQ(run_ombrel_in(dir, args).status, 0);
  ref.whole = final_files(dir);
  return ref;
}

// Resumes `args` from `checkpoint` beside the samples of the run whole:
// whether it ran, and whether it then wrote exactly the files of the run
// whole (else, that it wrote nothing).
struct resumed {
  bool ran = false;
  bool same = false;
};

resumed resume_from(const std::string& checkpoint, std::vector<std::string> args,
                    const file_map& whole) {
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  for (const auto& [name, text] : whole) {
    if (name.find("TessivarSummary") == std::string::npos) {
      std::ofstream(dir.path / name, std::ios::binary) << text;
    }
  }
  std::ofstream(dir.path / checkpoint_name, std::ios::binary) << checkpoint;
  const file_map before = final_files(dir);
  args.insert(args.begin(), "--resume");
  const run_result r = run_ombrel_in(dir, args);
  resumed out;
  out.ran = r.status == 0;
  file_map after = final_files(dir);
  if (!out.ran) {
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(after, before);
  }
  after.erase(checkpoint_name);
  out.same = after == whole;
  return out;
}

struct flip_case {
  const char* name;
  std::vector<std::string> args;
  int flips;
};

void PrintTo(const flip_case& c, std::ostream* os) { *os << c.name; }

class CheckpointFlips : public ::testing::TestWithParam<flip_case> {};

TEST_P(CheckpointFlips, NoFlippedBitResumesIntoOtherFiles) {
  const flip_case& c = GetParam();
  const bool replicas = c.args.size() > plain_run.size();
  const sampling_job job = replicas ? replica_job() : plain_job();
  const reference ref = make_reference(c.args);
  ASSERT_FALSE(ref.checkpoint.empty());
  std::string body = ref.checkpoint;
  std::string error;
  ASSERT_TRUE(checkpoint_lines::unsealed(body, error)) << error;
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  const std::string file = (dir.path / checkpoint_name).string();
  // The reader the run uses, on the file as the run would find it.
  const auto accepts = [&](const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return replicas ? read_replica_checkpoint(file, job, std::nullopt).error.empty()
                    : read_checkpoint(file, job, std::nullopt).error.empty();
  };
  ASSERT_TRUE(accepts(ref.checkpoint));
  ASSERT_TRUE(resume_from(ref.checkpoint, c.args, ref.whole).same);
  std::mt19937 flips(20261225U);
  std::uniform_int_distribution<std::size_t> byte(0, ref.checkpoint.size() - 1);
  std::uniform_int_distribution<int> bit(0, 7);
  int accepted = 0;
  int accepted_changing = 0;
  int accepted_unsealed = 0;  // the same flip in the lines, sealed again
  for (int k = 0; k < c.flips; ++k) {
    std::string text = ref.checkpoint;
    const std::size_t at = byte(flips);
    const auto mask = static_cast<char>(1U << static_cast<unsigned>(bit(flips)));
    text[at] = static_cast<char>(text[at] ^ mask);
    if (accepts(text)) {
      ++accepted;
      const resumed r = resume_from(text, c.args, ref.whole);
      EXPECT_TRUE(r.same) << "flip " << k << " at byte " << at << " accepted with other files";
      accepted_changing += r.ran && !r.same ? 1 : 0;
    } else if (k % 100 == 0) {
      // The program itself refuses it, having written nothing.
      EXPECT_FALSE(resume_from(text, c.args, ref.whole).ran) << "flip " << k;
    }
    if (at < body.size()) {
      std::string edited = body;
      edited[at] = static_cast<char>(edited[at] ^ mask);
      accepted_unsealed += accepts(checkpoint_lines::sealed(edited)) ? 1 : 0;
    }
  }
  EXPECT_EQ(accepted_changing, 0);
  std::printf(
      "[ %s: %d of %d flips accepted (%d with other files); sealed again after the flip, "
      "%d pass the checks of the lines ]\n",
      c.name, accepted, c.flips, accepted_changing, accepted_unsealed);
}

INSTANTIATE_TEST_SUITE_P(Checkpoints, CheckpointFlips,
                         ::testing::Values(flip_case{"plain", plain_run, 1500},
                                           flip_case{"replicas", replica_run, 400}),
                         [](const ::testing::TestParamInfo<flip_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
