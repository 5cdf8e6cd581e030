// The ombrel-count command line.
#include <gtest/gtest.h>


#include "known_counts.h"
#include "run_binary.h"

namespace {

run_result count_in(const scratch_dir& dir, const std::vector<std::string>& args) {
  return run_program_in(dir, OMBREL_COUNT_BINARY, args);
}

std::string figures(int n) {
  const known_count& k = known_count_for(n);
  return "all assignments: " + std::to_string(k.assignments) +
         "\nvalid assignments: " + std::to_string(k.valid) +
         "\nvalid and free of cycles through an arrow: " + std::to_string(k.valid_acyclic) +
         "\nreachable from the empty graph: " + std::to_string(k.valid_acyclic) + "\n";
}

TEST(CountCli, FiguresAndList) {
  scratch_dir dir;
  // Options stand before or after the argument.
  const run_result r = count_in(dir, {"3", "--list", "three.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, figures(3));
  // Sorted by code: the empty graph, then lines and the three graphs
  // a -> c <- b; rows of the matrix one after the other.
  EXPECT_EQ(read_file(dir.path / "three.txt"),
            "000000000\n"
            "010100000\n"
            "000100100\n"
            "001000100\n"
            "011100100\n"
            "001001000\n"
            "010000010\n"
            "000001010\n"
            "010101010\n"
            "001001110\n"
            "011101110\n");
}

TEST(CountCli, FourNodes) {
  scratch_dir dir;
  const run_result r = count_in(dir, {"4"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, figures(4));
  EXPECT_TRUE(dir.files().empty());
}

TEST(CountCli, BadCommandLines) {
  const std::string usage = "usage: ombrel-count [--list FILE] N\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "ombrel-count: expected one argument N"},
      {{"3", "4"}, "ombrel-count: expected one argument N"},
      {{"0"}, "ombrel-count: invalid N '0': expected an integer from 1 to 6"},
      {{"7"}, "ombrel-count: invalid N '7': expected an integer from 1 to 6"},
      {{"abc"}, "ombrel-count: invalid N 'abc': expected an integer from 1 to 6"},
      {{"--list"}, "ombrel-count: option --list needs a file name"},
      {{"--fast", "3"}, "ombrel-count: unknown option '--fast'"},
      {{"+3"}, "ombrel-count: invalid N '+3': expected an integer from 1 to 6"},
      {{"03"}, "ombrel-count: invalid N '03': expected an integer from 1 to 6"},
      {{"--list", "a", "--list", "b", "3"}, "ombrel-count: option --list is given more than once"},
      {{"--help", "--fast"}, "ombrel-count: unknown option '--fast'"},
      {{"--", "--list", "a"}, "ombrel-count: expected one argument N"},
  };
  for (const auto& [args, message] : cases) {
    scratch_dir dir;
    const run_result r = count_in(dir, args);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.out, "") << message;
    std::string expected = message;
    expected += '\n';
    expected += usage;
    EXPECT_EQ(r.err, expected);
  }
}

TEST(CountCli, UnwritableListFails) {
  scratch_dir dir;
  const run_result r = count_in(dir, {"--list", "missing/list.txt", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ombrel-count: cannot write missing/list.txt\n");
}

TEST(CountCli, HelpAndVersion) {
  scratch_dir dir;
  const run_result r = count_in(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: ombrel-count [--list FILE] N\n", 0), 0U);
  const run_result v = count_in(dir, {"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("ombrel-count ", 0), 0U) << v.out;
}

}  // namespace
