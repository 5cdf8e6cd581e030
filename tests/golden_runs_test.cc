// The recorded runs: what the program printed and wrote for a few seeds,
// run again and compared byte for byte. A test program of its own, so that
// the builds that run only the engines' tests (clang) run it too.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

// The same seeds and arguments write what the program wrote before its
// engine was kept for the whole run: console lines, exit status and every
// file byte for byte (the summary's time aside), recorded by
// tests/fixtures/record_seeded_runs.sh.
TEST(Driver, SeededRunsMatchTheRecordedOutputs) {
  const fs::path recorded = fs::path(OMBREL_SOURCE_DIR) / "tests/fixtures/seeded_runs";
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(recorded)) {
    const fs::path& c = entry.path();
    std::vector<std::string> args;
    std::istringstream command(read_file(c / "command"));
    for (std::string line; std::getline(command, line);) args.push_back(line);
    scratch_dir dir;
    std::vector<fs::path> files;
    for (const auto& f : fs::recursive_directory_iterator(c / "files")) {
      const fs::path rel = fs::relative(f.path(), c / "files");
      if (f.is_directory()) {
        fs::create_directories(dir.path / rel);
      } else {
        files.push_back(rel);
      }
    }
    const run_result r = run_ombrel_in(dir, args);
    const std::string name = c.filename().string();
    EXPECT_EQ(std::to_string(r.status) + "\n", read_file(c / "status")) << name;
    EXPECT_EQ(r.out, read_file(c / "stdout")) << name;
    EXPECT_EQ(r.err, read_file(c / "stderr")) << name;
    EXPECT_EQ(dir.files().size(), files.size()) << name;
    for (const fs::path& rel : files) {
      std::string want = read_file(c / "files" / rel);
      std::string got = read_file(dir.path / rel);
      if (rel.filename().string().find("TessivarSummary") != std::string::npos) {
        want = want.substr(0, want.find(" Time taken: "));
        got = got.substr(0, got.find(" Time taken: "));
      }
      EXPECT_EQ(got, want) << name << ": " << rel;
    }
    ++cases;
  }
  EXPECT_GE(cases, 6);
}

}  // namespace
