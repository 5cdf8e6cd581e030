// Each program's usage, --help and man page come from its one option table:
// the man pages kept in docs/man/ are what the tables make, a man page and
// the program's --help list the same options with the same text, the
// reader accepts every option the help names and no other, and the help
// states the defaults the code uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <regex>
#include <stdexcept>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "cli/man_page.h"
#include "cli/pages.h"
#include "run_binary.h"
#include "sampler/tempering/anneal.h"
#include "sampler/tempering/ladder.h"

namespace {

const program_page& page_of(const std::string& program) {
  for (const program_page* p : all_pages()) {
    if (p->program == program) return *p;
  }
  throw std::invalid_argument(program);
}

std::string binary_of(const std::string& program) {
  if (program == "ombrel") return OMBREL_BINARY;
  if (program == "ombrel-count") return OMBREL_COUNT_BINARY;
  if (program == "ombrel-stats") return OMBREL_STATS_BINARY;
  return OMBREL_DOT_BINARY;
}

fs::path man_file(const std::string& program) {
  return fs::path(OMBREL_SOURCE_DIR) / "docs/man" / (program + ".1");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Words separated by single blanks, however the lines were broken.
std::string words(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string w; in >> w;) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

using entry = std::pair<std::string, std::string>;  // term, text

// The entries of --help that start with an option: "  --seed S    seed of
// ...", its text going on over the lines indented below it.
std::vector<entry> help_entries(const std::string& help) {
  std::vector<entry> entries;
  bool open = false;
  for (const std::string& line : lines_of(help)) {
    if (line.starts_with("  --")) {
      // The term: options and the names of their values ("--seed S",
      // "--max-degree D, --max-parents P"); the text starts at the first
      // other word, however few blanks stand before it.
      std::istringstream in(line);
      entry e;
      for (std::string w; in >> w;) {
        const std::string bare = w.ends_with(',') ? w.substr(0, w.size() - 1) : w;
        const bool term = e.second.empty() &&
                          (bare.starts_with("--") ||
                           std::all_of(bare.begin(), bare.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
        std::string& to = term ? e.first : e.second;
        if (!to.empty()) to += ' ';
        to += w;
      }
      entries.push_back(e);
      open = true;
    } else if (open && line.starts_with("   ")) {
      entries.back().second.append(" ").append(line);
    } else {
      open = false;
    }
  }
  for (entry& e : entries) e.second = words(e.second);
  return entries;
}

// The man page's text as it reads: font changes and escapes undone.
std::string unroff(std::string line) {
  const std::vector<std::pair<std::string, std::string>> escapes = {
      {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}, {"\\&", ""}, {"\\-", "-"}, {"\\e", "\\"}};
  for (const auto& [from, to] : escapes) {
    for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at)) {
      line.replace(at, from.size(), to);
      at += to.size();
    }
  }
  return line;
}

// The man page's tagged paragraphs whose tag is an option.
std::vector<entry> man_entries(const std::string& man) {
  const std::vector<std::string> lines = lines_of(man);
  std::vector<entry> entries;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    if (lines[k] != ".TP" || !lines[k + 1].starts_with("\\fB\\-\\-")) continue;
    entry e{unroff(lines[k + 1]), ""};
    for (std::size_t b = k + 2; b < lines.size(); ++b) {
      const std::string& line = lines[b];
      if (line == ".nf" || line == ".fi") continue;
      if (line.starts_with(".TP") || line.starts_with(".SH") || line.starts_with(".SS") ||
          line.starts_with(".PP")) {
        break;
      }
      e.second.append(" ").append(unroff(line));
    }
    e.second = words(e.second);
    entries.push_back(e);
  }
  return entries;
}

// "--max-degree D, --max-edges M" -> {"--max-degree", "--max-edges"}.
std::set<std::string> names_in(const std::vector<entry>& entries) {
  std::set<std::string> names;
  for (const entry& e : entries) {
    std::istringstream in(e.first);
    for (std::string w; in >> w;) {
      if (w.starts_with("--")) names.insert(w.ends_with(',') ? w.substr(0, w.size() - 1) : w);
    }
  }
  return names;
}

class Program : public testing::TestWithParam<std::string> {};

TEST_P(Program, ManPageInDocsIsWhatTheTableMakes) {
  const std::string& program = GetParam();
  EXPECT_EQ(read_file(man_file(program)), man_page(page_of(program)))
      << "docs/man/" << program
      << ".1 is not what the option table makes; write it again with\n"
         "  cmake --build --preset default --target man";
}

TEST_P(Program, HelpAndManPageListTheSameOptionsWithTheSameText) {
  const std::string& program = GetParam();
  scratch_dir dir;
  const run_result help = run_program_in(dir, binary_of(program), {"--help"});
  ASSERT_EQ(help.status, 0);
  const std::vector<entry> from_help = help_entries(help.out);
  const std::vector<entry> from_man = man_entries(read_file(man_file(program)));
  EXPECT_GE(from_help.size(), 2U);  // --help and --version at least
  EXPECT_EQ(from_help, from_man);
}

TEST_P(Program, ReaderAcceptsExactlyTheOptionsTheHelpNames) {
  const std::string& program = GetParam();
  scratch_dir dir;
  const std::set<std::string> named =
      names_in(help_entries(run_program_in(dir, binary_of(program), {"--help"}).out));
  std::set<std::string> accepted = {"--help", "--version"};
  for (const option_spec& o : accepted_options(page_of(program))) accepted.insert(std::string(o.name));
  EXPECT_EQ(named, accepted);
  // Given alone, none is unknown to the program (without its arguments it
  // stops at the command line, before any run).
  for (const std::string& name : named) {
    if (name == "--help" || name == "--version") continue;
    const run_result r = run_program_in(dir, binary_of(program), {name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << name << ": " << r.err;
  }
}

TEST_P(Program, HelpAndUsageLinesFitIn79Columns) {
  const program_page& page = page_of(GetParam());
  for (const std::string& line : lines_of(help_text(page))) {
    EXPECT_LE(line.size(), 79U) << line;
  }
  for (const std::string& line : lines_of(usage_text(page))) {
    EXPECT_LE(line.size(), 78U) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, Program,
                         testing::Values("ombrel", "ombrel-count", "ombrel-stats", "ombrel-dot"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The usage line: an option inside the brackets of the one it goes with,
// a choice beside the option it replaces, lines within 78 columns, and the
// arguments on a line of their own after more than two lines of options.
constexpr std::array<option_spec, 3> nested = {{
    {"--chains", "K", "", ""},
    {"--threads", "T", "", "", {}, "--chains"},
    {"--chain", "I", "", "", {}, "", "--chains"},
}};
constexpr std::array<option_spec, 8> many = {{
    {"--first-option", "A", "", ""},   {"--second-option", "B", "", ""},
    {"--third-option", "C", "", ""},   {"--fourth-option", "D", "", ""},
    {"--fifth-option", "E", "", ""},   {"--sixth-option", "F", "", ""},
    {"--seventh-option", "G", "", ""}, {"--eighth-option", "H", "", ""},
}};
constexpr std::array<help_part, 2> nested_parts = {{
    {.kind = part_kind::options, .options = nested},
    {.kind = part_kind::options, .options = standard_options, .in_usage = false},
}};
constexpr std::array<help_part, 1> many_parts = {{{.kind = part_kind::options, .options = many}}};
constexpr std::array<help_part, 1> only_standard = {
    {{.kind = part_kind::options, .options = standard_options, .in_usage = false}}};

TEST(Usage, IsLaidOutFromTheTable) {
  struct layout {
    program_page page;
    std::string usage;
  };
  const std::vector<layout> cases = {
      {{"p", "", "X Y", nested_parts}, "usage: p [--chains K [--threads T] | --chain I] X Y\n"},
      {{"p", "", "FILE", only_standard}, "usage: p FILE\n"},
      {{"prog", "", "PATH...", many_parts},
       "usage: prog [--first-option A] [--second-option B] [--third-option C]\n"
       "            [--fourth-option D] [--fifth-option E] [--sixth-option F]\n"
       "            [--seventh-option G] [--eighth-option H]\n"
       "            PATH...\n"},
  };
  for (const layout& c : cases) EXPECT_EQ(usage_text(c.page), c.usage);
  EXPECT_EQ(accepted_options(cases[0].page).size(), 3U);  // --help and --version apart
}

std::string decimal(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

const option_spec& option_of(const program_page& page, std::string_view name) {
  for (const help_part& part : page.parts) {
    for (const option_spec& o : part.options) {
      if (o.name == name) return o;
    }
  }
  throw std::invalid_argument(std::string(name));
}

// A default changed in the code and not in the help would mislead users.
TEST(OptionHelp, StatesTheDefaultsTheCodeUses) {
  struct stated {
    std::string_view option;
    std::string phrase;
  };
  const std::vector<stated> cases = {
      {"--anneal", "from " + decimal(anneal_start_weight) + " to 1"},
      {"--min-weight", "(default: " + decimal(default_min_weight_cap) + ", or"},
      {"--swap-every", "(default " + std::to_string(default_swap_every) + ")"},
  };
  for (const stated& c : cases) {
    EXPECT_NE(words(std::string(option_of(ombrel_page(), c.option).help)).find(c.phrase),
              std::string::npos)
        << c.option << " should say " << c.phrase;
  }
}

// A number of seconds: a decimal or with an exponent, above 0 and at most
// about 31 years, since a deadline further off would overflow the steady
// clock and stop a run at once.
TEST(SecondsOption, TakesDecimalsAndExponentsUpToThirtyOneYears) {
  static constexpr std::array<option_spec, 1> seconds_option = {
      {{"--max-seconds", "T", "a number of seconds", "a limit"}}};
  struct seconds_case {
    const char* text;
    double value;  // 0: refused
  };
  const std::vector<seconds_case> cases = {
      {"3600", 3600}, {"0.5", 0.5},       {"1e6", 1e6},    {"1e9", 1e9}, {"2.5E3", 2500},
      {"0", 0},       {"-1", 0},          {"1e10", 0},     {"9223372035", 0},
      {"inf", 0},     {"nan", 0},         {"1e6x", 0},     {" 5", 0},    {"+5", 0},
      {"", 0},
  };
  for (const seconds_case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::array<const char*, 3> argv = {"ombrel", "--max-seconds", c.text};
    const command_line cl = read_command_line(3, argv.data(), seconds_option);
    ASSERT_TRUE(cl.error.empty()) << cl.error;
    double seconds = 0;
    const std::string error = read_seconds_option(cl, "--max-seconds", seconds);
    if (c.value > 0) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(seconds, c.value);
    } else {
      EXPECT_EQ(error, "invalid --max-seconds '" + std::string(c.text) +
                           "': expected a number of seconds above 0 and at most 1e9 (about 31 "
                           "years), such as 3600, 0.5 or 1e6");
    }
  }
}

// An option followed by another option, or by "--", was given no value:
// the message says so rather than calling the next option a bad value.
TEST(CommandLine, AnOptionFollowedByAnotherHasNoValue) {
  struct missing_case {
    std::vector<const char*> args;
    std::string error;
  };
  const std::vector<missing_case> cases = {
      {{"--chains", "--trace", "5", "10", "2", "out/"},
       "option --chains needs a number of chains, found the option --trace"},
      {{"--seed", "--", "5", "10", "2", "out/"},
       "option --seed needs a value, found '--', the end of the options"},
      {{"--chains", "3", "5", "10", "2", "out/"}, ""},
      // --help stays a value: a mode's reader asks its own help so.
      {{"--start", "--help"}, ""},
  };
  const std::vector<option_spec> options = accepted_options(page_of("ombrel"));
  for (const missing_case& c : cases) {
    std::vector<const char*> argv = {"ombrel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const command_line cl =
        read_command_line(static_cast<int>(argv.size()), argv.data(), options);
    EXPECT_EQ(cl.error, c.error) << c.args[0];
  }
}

// Every page the programs read a command line against, the modes' too.
std::vector<const program_page*> every_page() {
  const std::array<const program_page*, 4> programs = all_pages();
  std::vector<const program_page*> pages(programs.begin(), programs.end());
  pages.push_back(&independent_page());
  pages.push_back(&count_mode_page());
  return pages;
}

// A range named in the help ("0 to 4294967295", "from 1 up", "up to 4096")
// and another in the table would have the reader refuse what the help
// offers, or take what it rules out.
void expect_help_states_the_range(std::string_view what, std::string_view help,
                                  integer_range range) {
  const std::string text = words(std::string(help));
  std::smatch m;
  if (std::regex_search(text, m, std::regex(R"((\d+) to (\d+))"))) {
    EXPECT_EQ(m[1].str(), std::to_string(range.lo)) << what;
    EXPECT_EQ(m[2].str(), std::to_string(range.hi)) << what;
  } else if (std::regex_search(text, m, std::regex(R"(from (\d+) up)"))) {
    EXPECT_EQ(m[1].str(), std::to_string(range.lo)) << what;
    EXPECT_EQ(range.hi, largest_count) << what;
  } else if (std::regex_search(text, m, std::regex(R"(up to (\d+))"))) {
    EXPECT_EQ(m[1].str(), std::to_string(range.hi)) << what;
  }
}

TEST(IntegerRanges, TheHelpStatesTheRangeTheReaderTakes) {
  int ranged = 0;
  for (const program_page* page : every_page()) {
    for (const help_part& part : page->parts) {
      for (const option_spec& o : part.options) {
        if (o.range.empty()) continue;
        ++ranged;
        expect_help_states_the_range(std::string(page->program) + " " + std::string(o.name),
                                     o.help, o.range);
      }
      for (const help_item& i : part.items) {
        if (!i.range.empty()) {
          expect_help_states_the_range(std::string(page->program) + " " + std::string(i.term),
                                       i.help, i.range);
        }
      }
    }
  }
  EXPECT_GT(ranged, 0);
}

// The one reader checks every integer option against its table's range:
// both ends taken, one past either end refused with the one message.
TEST(IntegerRanges, EachOptionIsReadWithinItsTablesRange) {
  for (const program_page* page : every_page()) {
    std::vector<option_spec> options = accepted_options(*page);
    if (page == &independent_page()) options.push_back(independent_mode_option());
    for (const option_spec& o : options) {
      if (o.range.empty()) continue;
      const std::string name(o.name);
      const std::string below = o.range.lo > 0 ? std::to_string(o.range.lo - 1) : "-1";
      // Past the top even at INT64_MAX: one more digit.
      const std::string above = std::to_string(o.range.hi) + "0";
      const std::string expected = "expected an integer from " + std::to_string(o.range.lo) +
                                   " to " + std::to_string(o.range.hi);
      for (const auto& [text, good] :
           {std::pair{std::to_string(o.range.lo), true},
            std::pair{std::to_string(o.range.hi), true}, std::pair{below, false},
            std::pair{above, false}, std::pair{std::string("x"), false}}) {
        const std::array<const char*, 3> argv = {"p", name.c_str(), text.c_str()};
        const command_line cl = read_command_line(3, argv.data(), options);
        ASSERT_EQ(cl.error, "") << name;
        std::int64_t value = -7;
        const std::string problem = read_integer_option(cl, *page, name, value);
        if (good) {
          EXPECT_EQ(problem, "") << page->program << " " << name << " " << text;
          EXPECT_EQ(std::to_string(value), text);
        } else {
          EXPECT_EQ(problem, "invalid " + name + " '" + text + "': " + expected)
              << page->program;
        }
      }
    }
  }
}

// A value not given stays as it was; an option the table gives no range,
// or one the page does not hold, is the program's fault, not the user's.
TEST(IntegerRanges, ReadingOutsideTheTableIsAFaultOfTheProgram) {
  const program_page& page = ombrel_page();
  const std::vector<option_spec> options = accepted_options(page);
  const std::array<const char*, 4> argv = {"ombrel", "--verify", "--start", "f"};
  const command_line cl = read_command_line(4, argv.data(), options);
  ASSERT_EQ(cl.error, "");
  std::int64_t value = 5;
  EXPECT_EQ(read_integer_option(cl, page, "--seed", value), "");
  EXPECT_EQ(value, 5);
  EXPECT_THROW(read_integer_option(cl, page, "--start", value), std::logic_error);
  EXPECT_THROW(read_integer_option(cl, page, "--frob", value), std::logic_error);
  EXPECT_THROW(read_integer_argument(page, "path", "3", value), std::logic_error);
  EXPECT_EQ(read_integer_argument(page, "n_its", "0", value), "");
  EXPECT_EQ(value, 0);
}

}  // namespace
