// The option table of a program and the help page built on it. Each option
// is written once, with its value's name and its help lines; the usage
// line, the --help text, the man page and the list of options the
// command-line reader accepts are all made from the same table, so that
// none of them can name an option the others do not know.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The largest count a command line takes (iterations, samples, bounds):
// the largest 32-bit signed integer, which the walk's counters hold.
inline constexpr std::int64_t largest_count = std::numeric_limits<std::int32_t>::max();

// The largest seed, and chain number: the 32 bits of a stream's key.
inline constexpr std::int64_t largest_seed = std::numeric_limits<std::uint32_t>::max();

// The most chains a run takes side by side, and threads it walks them on.
inline constexpr std::int64_t most_chains = 4096;

// The integers an option or an argument takes, lo to hi; empty (hi below
// lo) for one that takes no integer. The reader checks a value against the
// table's range, so that no parser types the bounds again.
struct integer_range {
  std::int64_t lo = 0;
  std::int64_t hi = -1;

  constexpr bool empty() const { return hi < lo; }
};

struct option_spec {
  std::string_view name;        // "--seed"
  std::string_view value_name;  // "S", as usage and help write the value; empty for a flag
  std::string_view value;       // what the value is, for messages ("a value")
  std::string_view help;        // the help's lines, unindented, '\n' between them
  integer_range range = {};     // the integers it takes, for an integer option
  // Where the usage line shows it: inside the brackets of `under`
  // ("[--trace [--no-samples]]"), or as the other choice to `instead_of`
  // ("[--chains K | --chain I]").
  std::string_view under = {};
  std::string_view instead_of = {};
};

// "--seed S", or "--verify" for a flag.
std::string option_term(const option_spec& o);

// The lines of a help text, split at its '\n's.
std::vector<std::string_view> help_lines(std::string_view text);

// A term of the help beside its lines, for what is not an option: the
// arguments, the files written, the exit statuses.
struct help_item {
  std::string_view term;
  std::string_view help;  // unindented lines, '\n' between them
  integer_range range = {};  // the integers an argument takes, for an integer argument
};

enum class part_kind {
  blank,    // an empty line
  text,     // lines as printed; indented lines are kept as they are in a man page
  heading,  // the title of what follows, ending in ':'
  options,  // each option as a term and its help, the help at `column`
  folded,   // the options as one term, with `text` as the help of them all
  items,    // each item as a term and its help, the help at `column`
};

struct help_part {
  part_kind kind = part_kind::blank;
  std::string_view text = {};
  std::span<const option_spec> options = {};
  std::span<const help_item> items = {};
  int column = 0;
  bool in_usage = true;  // options: false for --help and --version
  std::string_view man_section = {};  // heading: its section of the man page, if one
};

struct program_page {
  std::string_view program;    // "ombrel"
  std::string_view summary;    // what it does, for the man page's NAME line
  std::string_view arguments;  // the arguments after the options, as usage writes them
  std::span<const help_part> parts;  // the help after the usage line
};

// --help and --version, which every program takes.
inline constexpr option_spec help_option{"--help", "", "", "show this text"};
inline constexpr option_spec version_option{"--version", "", "", "show the version"};
inline constexpr std::array<option_spec, 2> standard_options = {help_option, version_option};

// The option `name` of a table; throws std::logic_error for one the table
// does not hold, a fault of the program, not of its command line.
const option_spec& table_option(std::span<const option_spec> table, std::string_view name);

// The option `name` of the page, wherever it stands (the usage's options
// and those it leaves out); throws std::logic_error for one the page does
// not hold, a fault of the program, not of its command line.
const option_spec& page_option(const program_page& page, std::string_view name);

// The argument `term` among the page's items; throws as page_option does.
const help_item& page_argument(const program_page& page, std::string_view term);

// The options a program's reader accepts beside --help and --version.
std::vector<option_spec> accepted_options(const program_page& page);

// "usage: ombrel [--seed S] ... n_vars n_its n_samples path\n".
std::string usage_text(const program_page& page);

// The usage, then every part of the page.
std::string help_text(const program_page& page);
