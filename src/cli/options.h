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

struct option_spec {
  std::string_view name;        // "--seed"
  std::string_view value_name;  // "S", as usage and help write the value; empty for a flag
  std::string_view value;       // what the value is, for messages ("a value")
  std::string_view help;        // the help's lines, unindented, '\n' between them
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

// The options a program's reader accepts beside --help and --version.
std::vector<option_spec> accepted_options(const program_page& page);

// "usage: ombrel [--seed S] ... n_vars n_its n_samples path\n".
std::string usage_text(const program_page& page);

// The usage, then every part of the page.
std::string help_text(const program_page& page);
