// One reader of the command line for every program: options may stand
// anywhere among the arguments, "--" ends them, each option is given at
// most once, and --help and --version stand only beside good options.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "formats/number_text.h"

struct command_line {
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> given;  // option -> value ("" for a flag)
  bool help = false;
  bool version = false;
  std::string error;  // the first problem found, empty when there is none

  bool has(std::string_view option) const { return given.find(option) != given.end(); }
  const std::string& value(std::string_view option) const { return given.find(option)->second; }
};

// Reads argv[1 ..] against `options` (--help and --version are always known);
// an option whose value_name is empty is a flag.
command_line read_command_line(int argc, const char* const* argv,
                               std::span<const option_spec> options);

// Whether `option` stands among the arguments before any "--": how a
// program picks the mode (--independent, --count) whose command line it
// then reads.
bool asks_for_mode(int argc, const char* const* argv, std::string_view option);

// "invalid <name> '<text>': expected an integer from <lo> to <hi>": the one
// message for an integer outside its range, an option's or an argument's.
std::string integer_problem(std::string_view name, std::string_view text, integer_range range);

// `text` as an integer in `range` into `value`: "" when it is one, else
// the message naming `name`.
std::string read_integer(std::string_view name, std::string_view text, integer_range range,
                         std::int64_t& value);

// When option `o` was given: its value as an integer in the option's own
// range into `value`, or the message naming the bad value. "" when it is
// good or was not given. Throws std::logic_error for an option whose
// table gives no range.
std::string read_integer_option(const command_line& cl, const option_spec& o,
                                std::int64_t& value);

// The same for the page's option `name` (page_option).
std::string read_integer_option(const command_line& cl, const program_page& page,
                                std::string_view name, std::int64_t& value);

// The page's argument `term`, given as `text`, as an integer in its range.
std::string read_integer_argument(const program_page& page, std::string_view term,
                                  std::string_view text, std::int64_t& value);

// "<program> <version>".
std::string version_line(std::string_view program);

// Prints the page's help text or the version line when the command line
// asks for one; true when it did (the program then exits 0).
bool serve_help_or_version(const command_line& cl, const program_page& page, std::ostream& out);

// A bad command line: "ombrel-dot: " (the program's name, the page's first
// word), the problem and the page's usage on `err`; the exit status, 2.
int usage_failure(const program_page& page, std::string_view problem, std::ostream& err);

// Reads --samples FORMAT, when given: rnet leaves `digraph6` false,
// digraph6 sets it. "" when good; else the message naming the format.
std::string read_sample_format(const command_line& cl, bool& digraph6);

// The most seconds an option may give: about 31 years. A deadline further
// off would overflow the steady clock's nanoseconds (at about 292 years).
inline constexpr double most_option_seconds = 1e9;

// Reads the value of `option`, given on `cl`: a number of seconds above 0
// and at most most_option_seconds, written as a decimal ("3600", "0.5") or
// with an exponent ("1e6"). "" when good; else the message naming it.
std::string read_seconds_option(const command_line& cl, std::string_view option, double& seconds);

// The options every mode of many chains reads alike: --seed (noting that it
// was given), --chains, --threads, --max-iterations and --max-seconds, each
// into the field of `rq` of its name, against the ranges of `page`, and left
// as it was when not given. "" when good; else the first problem.
template <class Request>
std::string read_chain_run_options(const command_line& cl, const program_page& page,
                                   Request& rq, bool& seed_given) {
  std::int64_t v = 0;
  std::string e;
  if (cl.has("--seed")) {
    e = read_integer_option(cl, page, "--seed", v);
    rq.seed = static_cast<std::uint32_t>(v);
    seed_given = true;
  }
  if (e.empty() && cl.has("--chains")) {
    e = read_integer_option(cl, page, "--chains", v);
    rq.chains = static_cast<std::uint32_t>(v);
  }
  if (e.empty() && cl.has("--threads")) {
    e = read_integer_option(cl, page, "--threads", v);
    rq.threads = static_cast<unsigned>(v);
  }
  if (e.empty() && cl.has("--max-iterations")) {
    e = read_integer_option(cl, page, "--max-iterations", v);
    rq.max_iterations = v;
  }
  if (e.empty() && cl.has("--max-seconds")) {
    e = read_seconds_option(cl, "--max-seconds", rq.max_seconds);
  }
  return e;
}
