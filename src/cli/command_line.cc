/*
 * Splits an argument vector into named options and positional arguments, then turns option text
 * into checked values. Parsing collects everything into one command_line, which the readers below
 * query by option name. Problems come back as text: an empty string means success, anything else
 * is the message for the user, so a caller tests it before using the value.
 */
#include "cli/command_line.h"

#include <charconv>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// Help and version are matched before the given list, so they are accepted whether or not it holds
// them. The pointer may point into the span's storage and must not outlive it.
const option_spec* find_option(std::string_view name, std::span<const option_spec> options) {
  if (name == help_option.name) return &help_option;
  if (name == version_option.name) return &version_option;
  for (const option_spec& o : options) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

}  // namespace

command_line read_command_line(int argc, const char* const* argv,
                               std::span<const option_spec> options) {
  command_line cl;
  // Only the first mistake is kept. The loop still runs to the end, so a --help after a bad option
  // is recorded.
  const auto fail = [&](std::string message) {
    if (cl.error.empty()) cl.error = std::move(message);
  };
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The size test brings "--" itself in here along with short arguments such as "-" or "-5",
    // which are positional. Only the first "--" ends the options; a second one is kept as a
    // positional.
    if (options_ended || arg.size() <= 2 || arg.substr(0, 2) != "--") {
      if (arg == "--" && !options_ended) {
        options_ended = true;
      } else {
        cl.positional.emplace_back(arg);
      }
      continue;
    }
    const option_spec* o = find_option(arg, options);
    if (o == nullptr) {
      fail("unknown option '" + std::string(arg) + "'");
      continue;
    }
    std::string value;
    // An empty value_name marks a flag, which is stored with an empty value.
    if (!o->value_name.empty()) {
      if (i + 1 >= argc) {
        fail("option " + std::string(arg) + " needs " + std::string(o->value));
        continue;
      }
      // "--chains --trace": the value left out, not a value "--trace".
      const std::string_view next = argv[i + 1];
      // (--help and --version stay values: "--independent --help" asks a
      // mode's own help.)
      const option_spec* other = find_option(next, options);
      if (next == "--" || (other != nullptr && other != &help_option && other != &version_option)) {
        fail("option " + std::string(arg) + " needs " + std::string(o->value) + ", found " +
             (next == "--" ? std::string("'--', the end of the options")
                           : "the option " + std::string(next)));
        continue;
      }
      value = argv[++i];
    }
    // emplace never overwrites, so the first value stays when an option is repeated.
    if (!cl.given.emplace(arg, std::move(value)).second) {
      fail("option " + std::string(arg) + " is given more than once");
    }
  }
  cl.help = cl.has(help_option.name);
  cl.version = cl.has(version_option.name);
  return cl;
}

std::string version_line(std::string_view program) {
  return std::string(program) + " " + OMBREL_VERSION;
}

bool serve_help_or_version(const command_line& cl, const program_page& page, std::ostream& out) {
  if (cl.help) {
    out << help_text(page) << std::flush;
    return true;
  }
  if (cl.version) {
    out << version_line(page.program) << std::endl;
    return true;
  }
  return false;
}

int usage_failure(const program_page& page, std::string_view problem, std::ostream& err) {
  // The page's program may carry more words after the name; only the first word prefixes the
  // message.
  err << page.program.substr(0, page.program.find(' ')) << ": " << problem << '\n'
      << usage_text(page) << std::flush;
  return 2;
}

std::string read_seconds_option(const command_line& cl, std::string_view option, double& seconds) {
  const std::string& text = cl.value(option);
  const char* end = text.data() + text.size();
  // from_chars takes no leading space or plus sign, and at == end refuses a tail: "5s" stops at
  // the "s". The number is stored before the range is checked, so "1e10" is refused with seconds
  // already changed.
  const auto [at, ec] = std::from_chars(text.data(), end, seconds, std::chars_format::general);
  // Compared so that a NaN fails too.
  if (ec == std::errc() && at == end && seconds > 0 && seconds <= most_option_seconds &&
      std::isfinite(seconds)) {
    return {};
  }
  return "invalid " + std::string(option) + " '" + text +
         "': expected a number of seconds above 0 and at most 1e9 (about 31 years), such as "
         "3600, 0.5 or 1e6";
}

// Without the option, or with rnet, digraph6 keeps the value the caller gave it.
std::string read_sample_format(const command_line& cl, bool& digraph6) {
  if (!cl.has("--samples")) return {};
  const std::string& format = cl.value("--samples");
  if (format == "digraph6") {
    digraph6 = true;
  } else if (format != "rnet") {
    return "invalid --samples '" + format + "': expected rnet or digraph6";
  }
  return {};
}

bool asks_for_mode(int argc, const char* const* argv, std::string_view option) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // What follows "--" is positional, so the option's name there does not select the mode.
    if (a == "--") return false;
    if (a == option) return true;
  }
  return false;
}

std::string integer_problem(std::string_view name, std::string_view text, integer_range range) {
  std::string message = "invalid ";
  message.append(name).append(" '").append(text).append("': expected an integer from ");
  return message + std::to_string(range.lo) + " to " + std::to_string(range.hi);
}

std::string read_integer(std::string_view name, std::string_view text, integer_range range,
                         std::int64_t& value) {
  // A missing range is a mistake in the program's own tables, not in the user's input, hence an
  // exception instead of a message.
  if (range.empty()) {
    throw std::logic_error(std::string(name) + " is read as an integer without a range");
  }
  if (parse_integer(text, range.lo, range.hi, value)) return {};
  return integer_problem(name, text, range);
}

std::string read_integer_option(const command_line& cl, const option_spec& o,
                                std::int64_t& value) {
  // An absent option counts as success and leaves value alone, so the caller's default stands.
  if (!cl.has(o.name)) return {};
  return read_integer(o.name, cl.value(o.name), o.range, value);
}

std::string read_integer_option(const command_line& cl, const program_page& page,
                                std::string_view name, std::int64_t& value) {
  return read_integer_option(cl, page_option(page, name), value);
}

std::string read_integer_argument(const program_page& page, std::string_view term,
                                  std::string_view text, std::int64_t& value) {
  return read_integer(term, text, page_argument(page, term).range, value);
}
