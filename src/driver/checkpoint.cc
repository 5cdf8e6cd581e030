#include "driver/checkpoint.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "driver/command_line.h"
#include "driver/trace.h"
#include "driver/walkable.h"

namespace {

// The standard stream form of a std::mt19937 is its whole state as integers parted by spaces,
// without a line feed, so it fits the single line the layout gives it.
std::string generator_text(const std::mt19937& gen) {
  std::ostringstream s;
  s << gen;
  return s.str();
}

// The bounds (-1: none) and the weight, the weight as the shortest text that
// reads back as the same double.
std::string limits_text(const walk_limits& l) {
  // The shortest text of a double takes at most 24 characters, so the buffer cannot run out.
  // to_chars writes no terminating zero, which is why the string is built from `end`.
  char weight[64];
  const auto end = std::to_chars(weight, weight + sizeof weight, l.edge_weight).ptr;
  // read_checkpoint compares this text as a whole, so a change in its wording makes it refuse the
  // checkpoints already written.
  return "max-degree " + std::to_string(l.max_degree) + " max-parents " +
         std::to_string(l.max_parents) + " max-edges " + std::to_string(l.max_edges) +
         " edge-weight " + std::string(weight, end);
}

// A word and not a number for a run without a chain number, so that it cannot pass for chain 0.
std::string chain_text(std::optional<std::uint32_t> chain) {
  return chain ? std::to_string(*chain) : std::string("plain");
}

// "line L: what"; appended piece by piece (g++ 12 warns falsely on
// "literal" + string).
std::string at_line(std::size_t line, std::string_view what) {
  std::string s = "line ";
  s += std::to_string(line);
  s += ": ";
  s += what;
  return s;
}

std::string quoted(std::string_view text) {
  std::string s = "'";
  s += text;
  s += '\'';
  return s;
}

// Opened as binary so that a position in `text` is a byte position in the file: find_trace_cut
// returns one as a length of the file.
bool read_text(const std::string& name, std::string& text, std::string& error) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    error = "cannot be read: ";
    error += std::strerror(errno);
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot be read";
    return false;
  }
  return true;
}

// The lines of a file, each asked for by its number, with the error for a
// line that is missing or has no line end.
class line_source {
 public:
  // The lines are views into `text`, which must outlive this object unchanged. An empty text gives
  // no lines; "a\nb\n" and "a\nb" both give two, but the second sets unended_.
  explicit line_source(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
      const std::size_t end = text.find('\n', begin);
      if (end == std::string::npos) {
        lines_.emplace_back(text.data() + begin, text.size() - begin);
        unended_ = true;
        break;
      }
      lines_.emplace_back(text.data() + begin, end - begin);
      begin = end + 1;
    }
  }

  // Counts a last line without a line end too, so that surplus text of any kind after the graph is
  // noticed.
  std::size_t count() const { return lines_.size(); }

  // Line `number` (from 1), or false with `error` set.
  bool get(std::size_t number, std::string_view& line, std::string& error) const {
    if (number > lines_.size()) {
      std::string what = "missing: the file ends after line ";
      what += std::to_string(lines_.size());
      what += " (truncated?)";
      error = at_line(number, what);
      return false;
    }
    // Only the last line can lack its end. It is refused even where it would parse: 1234 cut off
    // after 12 still reads as a number.
    if (unended_ && number == lines_.size()) {
      error = at_line(number, "ends without a line end (truncated?)");
      return false;
    }
    line = lines_[number - 1];
    return true;
  }

 private:
  std::vector<std::string_view> lines_;
  bool unended_ = false;
};

// Line `number` holds the count `what`, from lo to hi.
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

bool read_graph(const line_source& lines, std::size_t first, std::int32_t n, bit_graph& g,
                std::string& error) {
  // Only the ones are entered below, so the graph has to start without entries.
  g = make_bit_graph(n);
  for (int r = 0; r < n; ++r) {
    const std::size_t number = first + static_cast<std::size_t>(r);
    std::string_view row;
    if (!lines.get(number, row, error)) return false;
    // Tested before any column is looked at, which keeps row[c] in range. A row ending in a
    // carriage return has n + 1 characters and is refused here.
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

}  // namespace

std::string checkpoint_text(const sampling_job& job, std::optional<std::uint32_t> chain,
                            const chain_position& at, const std::mt19937& gen,
                            const bit_graph& graph) {
  std::string text(checkpoint_format);
  text += '\n';
  const auto line = [&text](std::string_view item) {
    text += item;
    text += '\n';
  };
  // The ten arguments follow the order of `arguments` in read_checkpoint. An item added here moves
  // everything after it, and with it the fixed numbers 12 to 17 used there.
  line(std::to_string(job.n_vars));
  line(std::to_string(job.n_its));
  line(std::to_string(job.n_samples));
  line(job.path);
  line(std::to_string(job.seed));
  line(chain_text(chain));
  line(job.verify ? "1" : "0");
  line(job.trace ? "1" : "0");
  line(job.samples ? "1" : "0");
  line(limits_text(job.limits));
  line(std::to_string(at.next_sample));
  line(std::to_string(at.done));
  line(std::to_string(at.accepted));
  // The shortest text that reads back as the same double.
  char seconds[64];
  const auto end = std::to_chars(seconds, seconds + sizeof seconds, at.elapsed).ptr;
  line(std::string_view(seconds, static_cast<std::size_t>(end - seconds)));
  line(generator_text(gen));
  const int n = node_count(graph);
  std::string row(static_cast<std::size_t>(n), '0');
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      row[static_cast<std::size_t>(c)] = graph.out.test(r, c) ? '1' : '0';
    }
    line(row);
  }
  return text;
}

checkpoint_read read_checkpoint(const std::string& name, const sampling_job& job,
                                std::optional<std::uint32_t> chain) {
  // A failure leaves the fields read so far in `r`, so they mean something only once `error` is
  // found empty.
  checkpoint_read r;
  std::string text;
  if (!read_text(name, text, r.error)) return r;
  const line_source lines(text);
  std::string_view line;
  if (!lines.get(1, line, r.error)) return r;
  // Tested before the arguments, so that a file of another kind is reported as such and not as a
  // run with another n_vars.
  if (line != checkpoint_format) {
    std::string what = "expected ";
    what += quoted(checkpoint_format);
    what += ", found ";
    what += quoted(line);
    r.error = at_line(1, what);
    return r;
  }
  const std::string flag_off = "0";
  const std::string flag_on = "1";
  // Values are compared as text, so each is spelled by the same call as in checkpoint_text; a
  // leading zero already counts as a difference. `expected` owns its string because most of these
  // are temporaries.
  const struct {
    std::string_view what;
    std::string expected;
  } arguments[] = {{"n_vars", std::to_string(job.n_vars)},
                   {"n_its", std::to_string(job.n_its)},
                   {"n_samples", std::to_string(job.n_samples)},
                   {"path", job.path},
                   {"seed", std::to_string(job.seed)},
                   {"chain", chain_text(chain)},
                   {"--verify (1 when given)", job.verify ? flag_on : flag_off},
                   {"--trace (1 when given)", job.trace ? flag_on : flag_off},
                   {"samples (0 with --no-samples)", job.samples ? flag_on : flag_off},
                   {"the walk's bounds and weight", limits_text(job.limits)}};
  std::size_t number = 2;
  for (const auto& a : arguments) {
    if (!lines.get(number, line, r.error)) return r;
    if (line != a.expected) {
      std::string what(a.what);
      what += " is ";
      what += quoted(line);
      what += " in the checkpoint but ";
      what += quoted(a.expected);
      what += " in this run";
      r.error = at_line(number, what);
      return r;
    }
    ++number;
  }
  chain_position& at = r.at;
  // The order matters: each upper limit uses the counts read before it, and || stops at the first
  // failure. With 10 samples of 100 iterations, next sample 4 and 25 iterations done allow 3 * 100
  // + 25 = 325 accepted moves. Next sample 11 means that all are finished, so the iterations done
  // must be 0.
  if (!read_count(lines, 12, "next sample", 1, std::int64_t{job.n_samples} + 1,
                  at.next_sample, r.error) ||
      !read_count(lines, 13, "iterations done",  0,
                  at.next_sample > job.n_samples ? 0 : job.n_its, at.done, r.error) ||
      !read_count(lines, 14, "accepted moves", 0,
                  (at.next_sample - 1) * job.n_its + at.done, at.accepted, r.error)) {
    return r;
  }
  if (!lines.get(15, line, r.error)) return r;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), at.elapsed);
  // from_chars stops quietly at the first character it cannot use, hence the test of `end`; it
  // also accepts "inf" and "nan", hence std::isfinite.
  if (ec != std::errc() || end != line.data() + line.size() || !std::isfinite(at.elapsed) ||
      at.elapsed < 0) {
    std::string what = "seconds run: expected a decimal number from 0 up, found ";
    what += quoted(line);
    r.error = at_line(15, what);
    return r;
  }
  if (!lines.get(16, line, r.error)) return r;
  {
    std::istringstream state{std::string(line)};
    state >> r.gen;
    // Read back as written, so that no other text passes for a state.
    if (!state || generator_text(r.gen) != line) {
      r.error = at_line(16, "not the state of a std::mt19937 as ombrel writes it");
      return r;
    }
  }
  constexpr std::size_t first_row = 17;
  if (!read_graph(lines, first_row, job.n_vars, r.graph, r.error)) return r;
  const std::size_t last = first_row + static_cast<std::size_t>(job.n_vars) - 1;
  if (lines.count() > last) {
    std::string what = "more lines than the ";
    what += std::to_string(job.n_vars);
    what += " rows of the graph";
    r.error = at_line(last + 1, what);
    return r;
  }
  // Comes last because it needs the complete graph; what it finds goes into r.error, so `r` is
  // returned either way.
  check_walkable(r.graph, first_row, r.error);
  return r;
}

// Finds the length in bytes of the header and the first `rows` rows; whatever follows, a
// half-written row included, lies beyond the cut. A header of 10 characters and two rows of 5 give
// 11 + 6 + 6 = 23, and no rows give 11. What the rows say is not looked at.
trace_cut find_trace_cut(const std::string& name, std::int64_t rows) {
  trace_cut cut;
  std::string text;
  if (!read_text(name, text, cut.error)) return cut;
  const std::string header = trace_header();
  // The line feed is part of the comparison, so a longer first line that merely begins with the
  // header fails. A text shorter than the header compares unequal, without a test of its length.
  if (text.compare(0, header.size() + 1, header + '\n') != 0) {
    std::string what = "expected the header ";
    what += quoted(header);
    cut.error = at_line(1, what);
    return cut;
  }
  std::size_t at = header.size() + 1;
  for (std::int64_t row = 1; row <= rows; ++row) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      std::string what = "the trace ends before row ";
      what += std::to_string(row);
      what += ", which the checkpoint counts as written";
      cut.error = at_line(static_cast<std::size_t>(row) + 1, what);
      return cut;
    }
    at = end + 1;
  }
  cut.bytes = at;
  return cut;
}
