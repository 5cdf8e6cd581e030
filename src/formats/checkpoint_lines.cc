/*
 * Turns each kind of checkpoint field into text and back, with the readers taking a line number
 * and leaving a message that names the line at fault. Generators and run arguments are checked by
 * comparing text, so a value must be spelled exactly as the writers here spell it. The argument
 * list is built in one place and serves both writing and reading, and the graph readers go from
 * digits to walkability to the job's bounds.
 */
#include "formats/checkpoint_lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "formats/number_text.h"
#include "formats/walkable.h"

namespace checkpoint_lines {

std::string generator_text(const std::mt19937& gen) {
  std::ostringstream s;
  s << gen;
  return s.str();
}

// Without a precision, to_chars gives the shortest form that reads back exactly, such as 0.1 for
// 0.1; 64 characters hold any double in this form.
std::string shortest(double v) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return {text, end};
}

// This line is compared as text on resuming, so a change of wording here makes existing
// checkpoints unreadable.
std::string walk_text(const sampling_job& job) {
  const walk_limits& l = job.limits;
  std::string text = "max-degree " + std::to_string(l.max_degree) + " max-parents " +
                     std::to_string(l.max_parents) + " max-edges " + std::to_string(l.max_edges) +
                     " edge-weight " + shortest(l.edge_weight);
  // The annealed weight follows from the iteration alone; only a walk
  // annealed before may go on annealed.
  if (job.anneal) text += " anneal";
  return text;
}

std::string chain_text(std::optional<std::uint32_t> chain) {
  return chain ? std::to_string(*chain) : std::string("plain");
}

// Appended piece by piece (g++ 12 warns falsely on "literal" + string).
std::uintmax_t checkpoint_size_limit(const sampling_job& job) {
  // At least one copy, since a plain walk has no weights; it also keeps `copies - 1` below from
  // wrapping around. Three copies have two neighbouring pairs, hence 2 * 2 * 21 = 84 bytes for
  // `pairs`.
  const std::uintmax_t copies = std::max<std::size_t>(1, job.replicas.weights.size());
  const auto n = static_cast<std::uintmax_t>(job.n_vars);
  // 624 words of up to 10 digits and the position, each after a blank.
  constexpr std::uintmax_t generator = std::uintmax_t{625} * 11;
  // A 64-bit count takes at most 20 characters, sign included, and a line end.
  constexpr std::uintmax_t count_line = 21;
  // The format line, the arguments (a chain number of up to 10 digits) and
  // every count beside the copies', with room to spare.
  const std::uintmax_t head = 64 + run_arguments_text(job, std::uint32_t{4294967295U}).size() +
                              copies * 25 + 16 * count_line;
  // A graph of 5 nodes takes 5 * 6 = 30 bytes, as each row has its line end.
  const std::uintmax_t per_copy = count_line + generator + n * (n + 1);
  const std::uintmax_t pairs = 2 * (copies - 1) * count_line;
  const std::uintmax_t checksum = sealed_line_bytes;
  // With replicas, the round trips and each copy's walker.
  const std::uintmax_t walkers = job.replicas.on() ? (copies + 1) * count_line : 0;
  return head + generator + pairs + copies * per_copy + walkers + checksum;
}

bool read_count(const line_source& lines, std::size_t number, std::string_view what,
                std::int64_t lo, std::int64_t hi, std::int64_t& value, std::string& error) {
  std::string_view line;
  if (!lines.get(number, line, error)) return false;
  if (!parse_integer(line, lo, hi, value)) {
    std::string message(what);
    message += ": expected an integer from ";
    message += std::to_string(lo);
    message += " to ";
    message += std::to_string(hi);
    message += ", found ";
    message += quoted(line);
    error = at_line(number, message);
    return false;
  }
  return true;
}

bool read_seconds(const line_source& lines, std::size_t number, double& seconds,
                  std::string& error) {
  std::string_view line;
  if (!lines.get(number, line, error)) return false;
  // from_chars stops at the first character it cannot use, so "12x" would give 12; comparing `end`
  // with the line's end refuses it.
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), seconds);
  // Compared so that a NaN fails too; a larger figure would overflow the
  // clock when the chain's start is set back by it.
  if (ec != std::errc() || end != line.data() + line.size() ||
      !(seconds >= 0 && seconds <= most_seconds_run)) {
    std::string what = "seconds run: expected a decimal number from 0 to 1e9, found ";
    what += quoted(line);
    error = at_line(number, what);
    return false;
  }
  return true;
}

bool read_generator(const line_source& lines, std::size_t number, std::mt19937& gen,
                    std::string& error) {
  std::string_view line;
  if (!lines.get(number, line, error)) return false;
  std::istringstream state{std::string(line)};
  state >> gen;
  // Read back as written, so that no other text passes for a state.
  if (!state || generator_text(gen) != line) {
    error = at_line(number, "not the state of a std::mt19937 as ombrel writes it");
    return false;
  }
  // The words and the position, as written: all plain decimal numbers now.
  std::istringstream words{std::string(line)};
  constexpr std::size_t state_words = std::mt19937::state_size;
  std::uint64_t word = 0;
  bool used_bits = false;
  for (std::size_t k = 0; k < state_words; ++k) {
    words >> word;
    if (word > 0xffffffffULL) {
      error = at_line(number, "a word of the generator's state (word " + std::to_string(k + 1) +
                                  ") is 2^32 or more");
      return false;
    }
    // Of the first word only the top bit takes part in the recurrence.
    used_bits |= (k == 0 ? word & 0x80000000ULL : word) != 0;
  }
  // The number after the 624 words is the position. 624 itself is valid: the words are used up and
  // the next draw makes new ones.
  words >> word;
  if (word > state_words) {
    error = at_line(number, "the generator's position is beyond its 624 words");
    return false;
  }
  if (!used_bits) {
    error = at_line(number, "the generator's state is all zero: it would draw only zeros");
    return false;
  }
  return true;
}

// Both sides are compared as text, so "07" does not pass for 7.
bool read_same(const line_source& lines, std::size_t number, std::string_view what,
               const std::string& expected, std::string& error) {
  std::string_view line;
  if (!lines.get(number, line, error)) return false;
  if (line == expected) return true;
  std::string message(what);
  message += " is ";
  message += quoted(line);
  message += " in the checkpoint but ";
  message += quoted(expected);
  message += " in this run";
  error = at_line(number, message);
  return false;
}

namespace {

struct argument {
  std::string_view what;
  std::string value;
};

std::vector<argument> run_arguments(const sampling_job& job, std::optional<std::uint32_t> chain) {
  const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  return {{"n_vars", std::to_string(job.n_vars)},
          {"n_its", std::to_string(job.n_its)},
          {"n_samples", std::to_string(job.n_samples)},
          {"path", job.path},
          {"seed", std::to_string(job.seed)},
          {"chain", chain_text(chain)},
          {"--verify (1 when given)", flag(job.verify)},
          {"--trace (1 when given)", flag(job.trace)},
          {"samples (0 with --no-samples)", flag(job.samples)},
          {"the walk's bounds and weight", walk_text(job)}};
}

}  // namespace

bool read_run_arguments(const line_source& lines, const sampling_job& job,
                        std::optional<std::uint32_t> chain, std::string& error) {
  std::size_t number = 2;
  // Stops at the first argument that differs, so only that one is reported.
  for (const argument& a : run_arguments(job, chain)) {
    if (!read_same(lines, number, a.what, a.value, error)) return false;
    ++number;
  }
  return true;
}

std::string run_arguments_text(const sampling_job& job, std::optional<std::uint32_t> chain) {
  std::string text;
  for (const argument& a : run_arguments(job, chain)) {
    text += a.value;
    text += '\n';
  }
  return text;
}

// Counts line ends, so `walk` must end in one: otherwise its last piece is not counted and the
// next item runs on from it. "a\nb\n" is stored as "2\na\nb\n".
void append_held_walk(std::string& text, const std::string& walk) {
  std::size_t walk_lines = 0;
  for (const char ch : walk) walk_lines += ch == '\n' ? 1 : 0;
  text += std::to_string(walk_lines);
  text += '\n';
  text += walk;
}

// `walk` is appended to, so it should come in empty. On failure `number` and `walk` may already
// have moved on, and only `error` is of use.
bool read_held_walk(const line_source& lines, std::size_t& number, std::size_t k,
                    std::int64_t most_lines, std::string& walk, std::string& error) {
  std::int64_t walk_lines = 0;
  if (!read_count(lines, number, chain_item("lines of the walk", k), 1, most_lines, walk_lines,
                  error)) {
    return false;
  }
  ++number;
  for (std::int64_t i = 0; i < walk_lines; ++i) {
    std::string_view line;
    if (!lines.get(number++, line, error)) return false;
    // The line source gives lines without their ends; putting them back restores the text that was
    // held, which its own checksum needs.
    walk += line;
    walk += '\n';
  }
  return true;
}

bool read_seed(const line_source& lines, std::size_t number, std::optional<std::uint32_t> given,
               std::uint32_t& seed, std::string& error) {
  std::int64_t v = 0;
  // The upper limit is 2^32 - 1, so the cast below loses nothing.
  if (!read_count(lines, number, "seed", 0, 4294967295LL, v, error)) return false;
  seed = static_cast<std::uint32_t>(v);
  // With no seed given, the file's own is taken. `seed` is already set when a mismatch is
  // reported.
  return !given || read_same(lines, number, "--seed", std::to_string(*given), error);
}

std::string chain_item(std::string_view what, std::size_t k) {
  std::string text(what);
  text += " of chain ";
  text += std::to_string(k);
  return text;
}

std::string graph_text(const bit_graph& g) {
  const int n = node_count(g);
  std::string text;
  // The exact size: n digits and a line end for each row.
  text.reserve(static_cast<std::size_t>(n) * (static_cast<std::size_t>(n) + 1));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) text += g.out.test(r, c) ? '1' : '0';
    text += '\n';
  }
  return text;
}

bool read_graph(const line_source& lines, std::size_t first, std::int32_t n, bit_graph& g,
                std::string& error) {
  // Starts from an empty graph, so only the 1 digits need setting. A failure further down leaves
  // `g` partly filled.
  g = make_bit_graph(n);
  for (int r = 0; r < n; ++r) {
    const std::size_t number = first + static_cast<std::size_t>(r);
    std::string_view row;
    if (!lines.get(number, row, error)) return false;
    // The width is checked first, as the loop below indexes the row up to column n - 1.
    if (row.size() != static_cast<std::size_t>(n)) {
      std::string what = "a graph row of ";
      what += std::to_string(n);
      what += " digits expected, found ";
      what += std::to_string(row.size());
      what += " characters";
      error = at_line(number, what);
      return false;
    }
    for (int c = 0; c < n; ++c) {
      const char digit = row[static_cast<std::size_t>(c)];
      std::string where = "column ";
      where += std::to_string(c + 1);
      if (digit != '0' && digit != '1') {
        where += ": expected 0 or 1, found ";
        where += quoted(std::string_view(&digit, 1));
        error = at_line(number, where);
        return false;
      }
      // Columns are counted from 1 in messages and from 0 here, so the diagonal is tested on `r`
      // and `c` themselves.
      if (digit == '1' && r == c) {
        where += ": a 1 on the diagonal (a node joined to itself)";
        error = at_line(number, where);
        return false;
      }
      if (digit == '1') set_entry(g, r, c, 1);
    }
  }
  return true;
}

// The graph whose rows stand on lines first .. first + n - 1, walkable and
// within the bounds.
bool read_walkable_graph(const line_source& lines, std::size_t first, const sampling_job& job,
                         bit_graph& g, std::string& error) {
  // The walk's rules are checked only once all rows have been read, as they concern the graph as a
  // whole.
  if (!read_graph(lines, first, job.n_vars, g, error) || !check_walkable(g, first, error)) {
    return false;
  }
  if (const std::string bound = broken_bound(g, job.limits); !bound.empty()) {
    std::string what = "the graph (lines ";
    what += std::to_string(first);
    what += " to ";
    what += std::to_string(first + static_cast<std::size_t>(job.n_vars) - 1);
    what += ") breaks --";
    what += bound;
    error = at_line(first, what);
    return false;
  }
  return true;
}

}  // namespace checkpoint_lines
