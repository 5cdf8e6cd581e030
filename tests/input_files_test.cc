// Every file a program reads is read only when it is a regular file of a
// size its format can have: a folder, a FIFO or a device in its place, or
// a huge sparse file, is refused at once with its name and the reason,
// never read into memory, never waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

enum class stand_in : std::uint8_t { folder, fifo, dev_zero, sparse };

// `name` replaced by a stand-in; a sparse file keeps `first_line`, then 2^31
// bytes of zeros in all.
void put(const fs::path& name, stand_in what, const std::string& first_line) {
  std::error_code ec;
  fs::remove(name, ec);
  switch (what) {
    case stand_in::folder:
      fs::create_directory(name);
      break;
    case stand_in::fifo:
      ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
      break;
    case stand_in::dev_zero:
      fs::create_symlink("/dev/zero", name);
      break;
    case stand_in::sparse:
      std::ofstream(name, std::ios::binary) << first_line;
      fs::resize_file(name, std::uintmax_t{1} << 31U);
      break;
  }
}

const char* stand_in_name(stand_in what) {
  switch (what) {
    case stand_in::folder:
      return "folder";
    case stand_in::fifo:
      return "fifo";
    case stand_in::dev_zero:
      return "dev_zero";
    case stand_in::sparse:
      return "sparse";
  }
  return "?";
}

// A run of 3 nodes whose summary cannot be written keeps its checkpoint
// (and its trace, with --trace): something real to resume from.
const std::vector<std::string> small_run = {"--seed", "5", "--trace", "3", "100", "3", "out/"};

void leave_checkpoint(const scratch_dir& dir) {
  fs::create_directories(dir.path / "out/TessivarSummary.n3.i100.txt");
  ASSERT_EQ(run_ombrel_in(dir, small_run).status, 1);
  fs::remove(dir.path / "out/TessivarSummary.n3.i100.txt");
}

struct reader_case {
  const char* name;
  std::string binary;
  std::function<void(const scratch_dir&)> prepare;  // before the stand-in is put
  std::string file;                                 // the file replaced
  std::string first_line;                           // of the sparse stand-in
  std::vector<std::string> args;
  int status;              // when refused
  std::string message;     // before the reason
  std::string too_large;   // the reason for the sparse stand-in
  std::string after = "";  // after the reason
  // A folder given by its name is a folder to look into ("": refused as the others).
  std::string folder_message{};
};

void PrintTo(const reader_case& c, std::ostream* os) { *os << c.name; }

class Readers : public ::testing::TestWithParam<reader_case> {};

TEST_P(Readers, RefuseWhatIsNotARegularFileOfItsSize) {
  const reader_case& c = GetParam();
  for (const stand_in what :
       {stand_in::folder, stand_in::fifo, stand_in::dev_zero, stand_in::sparse}) {
    SCOPED_TRACE(stand_in_name(what));
    scratch_dir dir;
    fs::create_directory(dir.path / "out");
    if (c.prepare) c.prepare(dir);
    put(dir.path / c.file, what, c.first_line);
    std::vector<std::string> args = {"20", c.binary};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A reader that waits on the FIFO is ended by timeout, exit 124.
    const run_result r = run_program_in(dir, "timeout", args);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string reason = what == stand_in::sparse ? c.too_large : "not a regular file";
    const std::string said = what == stand_in::folder && !c.folder_message.empty()
                                 ? c.folder_message
                                 : c.message + reason + c.after;
    EXPECT_NE(r.err.find(said + "\n"), std::string::npos) << r.err;
  }
}

std::vector<std::string> resumed(std::vector<std::string> args) {
  args.insert(args.begin(), "--resume");
  return args;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Readers,
    ::testing::Values(
        reader_case{"checkpoint", OMBREL_BINARY, leave_checkpoint, "out/Checkpoint.n3.i100.txt",
                    "ombrel checkpoint 1\n", resumed(small_run), 2,
                    "ombrel: out/Checkpoint.n3.i100.txt: ",
                    "2147483648 bytes, more than the 14322 bytes a checkpoint of this run can "
                    "hold"},
        reader_case{"trace", OMBREL_BINARY, leave_checkpoint, "out/Trace.n3.i100.csv",
                    "sample,iteration,accepted,arrows,lines,edges,components,largest_component,"
                    "undirected,directed,dag_model\n",
                    resumed(small_run), 2,
                    "ombrel: out/Trace.n3.i100.csv: ", "line 2: a line longer than 4096 bytes"},
        reader_case{"start",
                    OMBREL_BINARY,
                    {},
                    "start.rNet",
                    "V1,V2,V3\n",
                    {"--start", "start.rNet", "3", "100", "3", "out/"},
                    2,
                    "ombrel: start.rNet: ",
                    "2147483648 bytes, more than the 65566 bytes a sample file of 3 nodes can "
                    "hold"},
        reader_case{"stats trace",
                    OMBREL_STATS_BINARY,
                    {},
                    "out/Trace.n3.i100.csv",
                    "sample,iteration,accepted,arrows,lines,edges,components,largest_component,"
                    "undirected,directed,dag_model\n",
                    {"out/Trace.n3.i100.csv"},
                    1,
                    "ombrel-stats: out/Trace.n3.i100.csv: ",
                    "line 2: a line longer than 4096 bytes",
                    " (skipped)",
                    "ombrel-stats: out/Trace.n3.i100.csv: no trace or sample file in this "
                    "folder"},
        reader_case{"stats sample",
                    OMBREL_STATS_BINARY,
                    {},
                    "out/Vorn.n3.it100.sample1.rNet",
                    "V1,V2,V3\n",
                    {"out/Vorn.n3.it100.sample1.rNet"},
                    1,
                    "ombrel-stats: out/Vorn.n3.it100.sample1.rNet: ",
                    "2147483648 bytes, more than the 65566 bytes a sample file of 3 nodes can "
                    "hold",
                    " (skipped)",
                    "ombrel-stats: out/Vorn.n3.it100.sample1.rNet: no trace or sample file in "
                    "this folder"},
        reader_case{"dot",
                    OMBREL_DOT_BINARY,
                    {},
                    "sample.rNet",
                    "V1,V2,V3\n",
                    {"sample.rNet"},
                    1,
                    "ombrel-dot: sample.rNet: ",
                    "2147483648 bytes, more than the 65566 bytes a sample file of 3 nodes can "
                    "hold"}),
    [](const ::testing::TestParamInfo<reader_case>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

}  // namespace
