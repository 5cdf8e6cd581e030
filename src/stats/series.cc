/*
 * Loads the files of one chain into a series holding, for each sample, its number and its
 * measures. load_chain takes the trace when there is one, else the digraph6 file, else the sample
 * files; a trace brings its measures in its rows, while the other two have each graph read,
 * checked and measured. Beside a trace the other files are only counted against it. Every loader
 * stops at the first problem and returns a series with nothing but its label, so a chain is used
 * whole or not at all.
 */
#include "stats/series.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "formats/digraph6.h"

#include "formats/input_file.h"
#include "formats/sample_reader.h"
#include "formats/trace.h"
#include "formats/walkable.h"

namespace {

// The three leading columns are sample, iteration and accepted. impossible_row unpacks the row
// into eleven names, so a change of measure_count does not compile until that list is changed too.
constexpr std::size_t trace_columns = 3 + measure_count;
using trace_row = std::array<std::int64_t, trace_columns>;

// Parses one row of the trace; an empty string when it is good.
std::string parse_row(std::string_view line, trace_row& row) {
  const char* p = line.data();
  const char* end = line.data() + line.size();
  for (std::size_t c = 0; c < trace_columns; ++c) {
    // std::from_chars skips no spaces, takes no leading '+' and reports a value too large for 64
    // bits as an error, so all of these end as "not a number".
    const auto [next, ec] = std::from_chars(p, end, row[c]);
    if (ec != std::errc() || next == p) {
      return "column " + std::to_string(c + 1) + " is not a number";
    }
    p = next;
    if (c + 1 < trace_columns) {
      if (p == end || *p != ',') return "expected " + std::to_string(trace_columns) + " columns";
      ++p;
    }
  }
  // Whatever follows the last column, be it a further comma or a space, makes the row bad.
  if (p != end) return "expected " + std::to_string(trace_columns) + " columns";
  return {};
}

std::string out_of_range(std::string_view what, std::int64_t value, std::int64_t lo,
                         std::int64_t hi) {
  std::string s(what);
  s += ' ';
  s += std::to_string(value);
  s += ": expected ";
  // Equal limits mean that one value only is right: "edges 7: expected 6".
  s += lo == hi ? std::to_string(lo) : "from " + std::to_string(lo) + " to " + std::to_string(hi);
  return s;
}

// Why a row cannot be one a run of n nodes and n_its iterations between
// samples wrote; empty when it can.
std::string impossible_row(const trace_row& row, std::int32_t n, std::int32_t n_its) {
  // Widened before multiplying, since n * (n - 1) can pass 32 bits. With n = 5 there are 10 pairs.
  const std::int64_t pairs = std::int64_t{n} * (n - 1) / 2;
  const auto [sample, iteration, accepted, arrows, lines, edges, components, largest, undirected,
              directed, dag_model] = row;
  // This test has to come before the product below: with both factors under 2^31, sample * n_its
  // stays under 2^62 and cannot overflow.
  if (sample < 1 || sample > 2147483647) return out_of_range("sample", sample, 1, 2147483647);
  if (iteration != sample * n_its) {
    return out_of_range("iteration", iteration, sample * n_its, sample * n_its) +
           " (sample times " + std::to_string(n_its) + ")";
  }
  if (accepted < 0 || accepted > iteration) {
    return out_of_range("accepted", accepted, 0, iteration);
  }
  if (arrows < 0 || arrows > pairs) return out_of_range("arrows", arrows, 0, pairs);
  // A pair of nodes holds an arrow or a line, not both. With n = 4 there are 6 pairs, so 4 arrows
  // leave room for at most 2 lines.
  if (lines < 0 || lines > pairs - arrows) return out_of_range("lines", lines, 0, pairs - arrows);
  if (edges != arrows + lines) {
    return out_of_range("edges", edges, arrows + lines, arrows + lines) + " (arrows + lines)";
  }
  if (components < 1 || components > n) return out_of_range("components", components, 1, n);
  if (largest < 1 || largest > n) return out_of_range("largest_component", largest, 1, n);
  for (const auto& [what, flag] :
       {std::pair<std::string_view, std::int64_t>{"undirected", undirected},
        {"directed", directed},
        {"dag_model", dag_model}}) {
    if (flag != 0 && flag != 1) {
      return std::string(what) + ' ' + std::to_string(flag) + ": expected 0 or 1";
    }
  }
  // A graph with no edges has neither arrows nor lines, so both flags must be 1 for it.
  if ((undirected == 1) != (arrows == 0)) return "undirected is 1 exactly when arrows is 0";
  if ((directed == 1) != (lines == 0)) return "directed is 1 exactly when lines is 0";
  return {};
}

// FNV-1a, to tell traces with the very same rows.
void add_to_digest(std::uint64_t& h, std::string_view text) {
  for (const char c : text) {
    // The cast makes the digest the same whether plain char is signed or not.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
}

}  // namespace

loaded_chain load_trace(const std::string& name, std::int64_t key, std::int32_t n,
                        std::int32_t n_its) {
  loaded_chain result;
  result.series.label = chain_label(key);
  // Rows gather in `s` and are moved to the result only after the last one has passed. Until then
  // result.series holds just the label, which is what a failure returns.
  chain_series s;
  s.label = result.series.label;
  std::int64_t line_number = 0;
  const auto fail = [&](std::string_view what) {
    std::string problem = name;
    problem += ": ";
    // line_number is 0 until reading begins, so a file that cannot be opened is reported without a
    // line.
    if (line_number > 0) {
      problem += "line ";
      problem += std::to_string(line_number);
      problem += ": ";
    }
    problem += what;
    result.problems.push_back(std::move(problem));
    return result;
  };
  // Row by row: a file of any size takes no more memory than its samples.
  input_file file(name);
  if (!file.ok()) return fail(file.error());
  std::uint64_t digest = 14695981039346656037ULL;
  trace_row row{};
  std::string text;
  bool ended = false;
  for (;;) {
    ++line_number;
    if (!file.next_line(text, longest_trace_line, ended)) {
      if (!file.ok()) return fail(file.error());
      break;
    }
    // A last line without its end may have lost digits and still parse, as 120 cut to 12 would, so
    // it is refused before its numbers are looked at.
    if (!ended) return fail("ends without a line end (truncated?)");
    // Taken before a '\r' is removed, so a copy of a trace with other line ends has another
    // digest.
    add_to_digest(digest, text);
    std::string_view line = text;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line_number == 1) {
      if (line != trace_header()) return fail("not the header of a trace");
      continue;
    }
    std::string problem = parse_row(line, row);
    if (problem.empty()) problem = impossible_row(row, n, n_its);
    if (!problem.empty()) return fail(problem);
    // Tested apart from the gap below, so that a repeated or backward number is not reported as a
    // missing row.
    if (!s.sample.empty() && row[0] <= s.sample.back()) {
      return fail("sample numbers do not increase");
    }
    // A run writes samples 1, 2, 3, ... (a trace cut at a burn-in begins
    // later): a gap is a row lost.
    if (!s.sample.empty() && row[0] != s.sample.back() + 1) {
      return fail("sample " + std::to_string(row[0]) + " where sample " +
                  std::to_string(s.sample.back() + 1) + " belongs (a row is missing)");
    }
    s.sample.push_back(row[0]);
    for (std::size_t m = 0; m < measure_count; ++m) {
      // The measures follow the three leading columns, so measure m is column 3 + m.
      s.values[m].push_back(static_cast<double>(row[3 + m]));
    }
  }
  if (line_number == 1) return fail("line 1: empty file");
  result.series = std::move(s);
  result.digest = digest;
  return result;
}

loaded_chain load_samples(const chain_files& files, std::int64_t key, std::int32_t n) {
  loaded_chain result;
  result.series.label = chain_label(key);
  const auto fail = [&](const std::string& problem) {
    // Samples read before the bad one are thrown away: the series is made anew with only its
    // label.
    result.problems.push_back(problem);
    result.series = chain_series{};
    result.series.label = chain_label(key);
    return result;
  };
  // The map gives the files in rising order of their numbers, so comparing with the count so far
  // finds the first gap: for files 1, 2 and 4, number 4 comes where 3 belongs. Unlike a trace, a
  // set of files must begin at 1.
  for (const auto& [number, name] : files.samples) {
    // A run writes samples 1, 2, 3, ...: a gap is a file lost.
    if (number != std::ssize(result.series.sample) + 1) {
      return fail(name + ": sample " + std::to_string(number) + " where sample " +
                  std::to_string(result.series.sample.size() + 1) +
                  " belongs (a sample file is missing)");
    }
    const sample_read read = read_sample_file(name, n);
    // Labels are counted only after a good reading, so that a reader's error is told as it is.
    if (read.error.empty() && read.labels.size() != static_cast<std::size_t>(n)) {
      return fail(name + ": line 1: " + std::to_string(read.labels.size()) +
                  " labels, but the name says " + std::to_string(n) + " nodes");
    }
    if (!read.error.empty()) return fail(name + ": " + read.error);
    std::string error;
    if (!check_walkable(read.graph, 2, error)) return fail(name + ": " + std::move(error));
    result.series.sample.push_back(number);
    const std::array<double, measure_count> v = measure_values(measure(read.graph));
    for (std::size_t m = 0; m < measure_count; ++m) result.series.values[m].push_back(v[m]);
  }
  return result;
}

loaded_chain load_digraph6(const std::string& name, std::int64_t key, std::int32_t n) {
  loaded_chain result;
  result.series.label = chain_label(key);
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    result.problems.push_back(name + ": cannot be read: " + std::strerror(errno));
    return result;
  }
  std::int64_t number = 0;
  bit_graph g;
  std::string error;
  for (std::string line; std::getline(in, line);) {
    ++number;
    bool good = read_digraph6(line, n, g, error) && node_count(g) == n;
    if (good) {
      // The line's rows stand on no line of the file: its own number is said.
      good = check_walkable(g, 1, error);
      // Drops the text up to the first ')'. When there is none, npos + 1 is 0 and the whole
      // message is kept.
      if (!good) error = "the graph" + error.substr(error.find(')') + 1);
    } else if (error.empty()) {
      error = "a graph of " + std::to_string(node_count(g)) + " nodes, not " + std::to_string(n);
    }
    if (!good) {
      std::string problem = name;
      problem += ": line " + std::to_string(number) + ": ";
      problem += error;
      result.problems.push_back(problem);
      // The chain is left out whole, not cut at the bad line.
      result.series = chain_series{};
      result.series.label = chain_label(key);
      return result;
    }
    result.series.sample.push_back(number);
    const std::array<double, measure_count> v = measure_values(measure(g));
    for (std::size_t m = 0; m < measure_count; ++m) result.series.values[m].push_back(v[m]);
  }
  return result;
}

namespace {

loaded_chain load_chain_measures(const chain_files& files, std::int64_t key, std::int32_t n,
                                 std::int32_t n_its) {
  if (!files.trace.empty()) {
    loaded_chain c = load_trace(files.trace, key, n, n_its);
    // Beside a trace, every sample it counts has its file, and no other.
    const auto listed = [&] {
      for (const std::int64_t s : c.series.sample) {
        if (!files.samples.contains(s)) return false;
      }
      // The trace's numbers are distinct, so when each has a file and the two counts agree, the
      // two sets are the same.
      return files.samples.size() == c.series.sample.size();
    };
    if (c.problems.empty() && !files.samples.empty() && !listed()) {
      // Looks for the first number without a file, from the trace's first sample on: rows 5 to 8
      // with files 5, 6 and 8 give 7. A result beyond the last row means that the files are too
      // many, and then no sample is named.
      std::int64_t missing = c.series.sample.empty() ? 1 : c.series.sample.front();
      while (files.samples.contains(missing)) ++missing;
      c.problems.push_back(files.trace + ": " + std::to_string(c.series.sample.size()) +
                           " samples, but " + std::to_string(files.samples.size()) +
                           " sample files beside it" +
                           (!c.series.sample.empty() && missing <= c.series.sample.back()
                                ? " (sample " + std::to_string(missing) + " has none)"
                                : ""));
      c.series = chain_series{};
      c.series.label = chain_label(key);
    }
    // Beside a trace, a digraph6 file holds a line for every row.
    if (c.problems.empty() && !files.digraph6.empty()) {
      std::ifstream in(files.digraph6, std::ios::binary);
      // Only line ends are counted; the graphs are not parsed here, since the measures already
      // came from the trace.
      const auto lines = std::count(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>(), '\n');
      if (lines != std::ssize(c.series.sample)) {
        c.problems.push_back(files.digraph6 + ": " + std::to_string(lines) + " lines, but " +
                             std::to_string(c.series.sample.size()) + " rows in its trace " +
                             files.trace);
        c.series = chain_series{};
        c.series.label = chain_label(key);
      }
    }
    return c;
  }
  // With a digraph6 file and no trace, any sample files of the chain are not read.
  if (!files.digraph6.empty()) return load_digraph6(files.digraph6, key, n);
  return load_samples(files, key, n);
}

}  // namespace

loaded_chain load_chain(const chain_files& files, std::int64_t key, std::int32_t n,
                        std::int32_t n_its) {
  loaded_chain c = load_chain_measures(files, key, n, n_its);
  // Set last because a failing loader replaces its series with a new one; here the spacing reaches
  // the result by every path.
  c.series.n_its = n_its;
  return c;
}
