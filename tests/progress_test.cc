// The live progress line, on a real terminal: ombrel runs in a
// pseudo-terminal made by script(1), whose output is what the terminal
// received.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

const char* const run_args = "--seed 1 --chains 2 30 2000 400 o";

struct terminal_run {
  int status;
  std::string terminal;  // every byte the terminal received
};

// Runs `command` (a shell command) in a pseudo-terminal in `dir`.
terminal_run on_terminal(const scratch_dir& dir, const std::string& command) {
  const run_result r = run_program_in(dir, "script", {"-qfec", command, "/dev/null"});
  return {r.status, r.out};
}

bool have_script() {
  return std::system("script -qfec true /dev/null >/dev/null 2>&1") == 0;
}

std::string ombrel_command(const std::string& args) {
  std::string command = shell_quote(OMBREL_BINARY);
  command += ' ';
  command += args;
  return command;
}

// One drawing of the line: from the start of the line to the end of it erased.
const std::string drawn_pattern =
    "\r[0-9]+/800 samples, [0-9.]+[kMG]? it/s, acceptance (-|0\\.[0-9]{3}), "
    "[0-9]+:[0-9]{2} elapsed, (-|[0-9]+:[0-9]{2}) left\x1b\\[K";
const std::regex drawn_line(drawn_pattern);
const std::string erased = "\r\x1b[K";

// The console with the time of the closing "Done: ..." line taken out.
std::string timeless(const std::string& text) {
  return std::regex_replace(text, std::regex(" in [0-9]+\\.[0-9] s, "), " in T s, ");
}

// What the run writes on standard output when it is not a terminal.
std::string plain_output() {
  scratch_dir dir;
  std::vector<std::string> args;
  std::istringstream words(run_args);
  for (std::string w; words >> w;) args.push_back(w);
  const run_result r = run_program_in(dir, OMBREL_BINARY, args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nDone: 400 samples of 2 chains in "), std::string::npos) << r.out;
  return timeless(r.out);
}

TEST(Progress, DrawnOnATerminalAndErasedAtTheEnd) {
  if (!have_script()) GTEST_SKIP() << "script(1) is not installed";
  const std::string want_out = plain_output();
  scratch_dir dir;
  // Standard output to a file: the terminal shows the progress line alone.
  const terminal_run t = on_terminal(dir, ombrel_command(run_args) + " >out.txt");
  EXPECT_EQ(t.status, 0) << t.terminal;
  EXPECT_TRUE(std::regex_search(t.terminal, drawn_line)) << t.terminal;
  EXPECT_TRUE(t.terminal.ends_with(erased)) << t.terminal;
  // Nothing but drawings and the erasing at the end.
  EXPECT_EQ(std::regex_replace(t.terminal, drawn_line, "") , erased) << t.terminal;
  EXPECT_EQ(timeless(read_file(dir.path / "out.txt")), want_out);
}

// Both on the terminal: every line of standard output starts on a line of
// its own, and once the drawings are taken out the lines are as ever.
TEST(Progress, OutputLinesStayWhole) {
  if (!have_script()) GTEST_SKIP() << "script(1) is not installed";
  const std::string want_out = plain_output();
  scratch_dir dir;
  const terminal_run t = on_terminal(dir, ombrel_command(run_args));
  EXPECT_EQ(t.status, 0) << t.terminal;
  EXPECT_TRUE(std::regex_search(t.terminal, drawn_line)) << t.terminal;
  // A drawing is followed by another, or erased: never by output on its line.
  EXPECT_FALSE(std::regex_search(t.terminal, std::regex(drawn_pattern + "[^\r]"))) << t.terminal;
  std::string text = std::regex_replace(t.terminal, drawn_line, "");
  for (std::size_t at = text.find(erased); at != std::string::npos; at = text.find(erased)) {
    text.erase(at, erased.size());
  }
  // The terminal ends its lines with \r\n.
  text = std::regex_replace(text, std::regex("\r\n"), "\n");
  EXPECT_EQ(timeless(text), want_out);
}

// With --quiet, or with standard error not a terminal, nothing is drawn.
TEST(Progress, NoneWithQuietOrOffTheTerminal) {
  if (!have_script()) GTEST_SKIP() << "script(1) is not installed";
  const std::string want_out = plain_output();
  for (const std::string& command :
       {ombrel_command(std::string("--quiet ") + run_args), ombrel_command(run_args) + " 2>err.txt"}) {
    SCOPED_TRACE(command);
    scratch_dir dir;
    const terminal_run t = on_terminal(dir, command);
    EXPECT_EQ(t.status, 0) << t.terminal;
    EXPECT_EQ(timeless(std::regex_replace(t.terminal, std::regex("\r\n"), "\n")), want_out);
    EXPECT_EQ(read_file(dir.path / "err.txt"), "");
  }
}

}  // namespace
