#include "stats/series.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "formats/digraph6.h"
#include "formats/sample_reader.h"
#include "formats/trace.h"

namespace {

constexpr std::size_t trace_columns = 3 + measure_count;

std::string read_whole(const std::string& name, bool& ok) {
  std::ifstream in(name, std::ios::binary);
  ok = in.is_open();
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parses one row of the trace; an empty string when it is good.
std::string parse_row(std::string_view line, std::array<std::int64_t, trace_columns>& row) {
  const char* p = line.data();
  const char* end = line.data() + line.size();
  for (std::size_t c = 0; c < trace_columns; ++c) {
    const auto [next, ec] = std::from_chars(p, end, row[c]);
    if (ec != std::errc() || next == p) return "column " + std::to_string(c + 1) + " is not a number";
    p = next;
    if (c + 1 < trace_columns) {
      if (p == end || *p != ',') return "expected " + std::to_string(trace_columns) + " columns";
      ++p;
    }
  }
  if (p != end) return "expected " + std::to_string(trace_columns) + " columns";
  return {};
}

}  // namespace

loaded_chain load_trace(const std::string& name, std::int64_t key) {
  loaded_chain result;
  result.series.label = chain_label(key);
  bool ok = false;
  const std::string text = read_whole(name, ok);
  if (!ok) {
    result.problems.push_back(name + ": cannot open the file");
    return result;
  }
  chain_series s;
  s.label = result.series.label;
  std::size_t pos = 0;
  std::int64_t line_number = 0;
  const auto fail = [&](std::string_view what) {
    std::string problem = name;
    problem += ": line ";
    problem += std::to_string(line_number);
    problem += ": ";
    problem += what;
    result.problems.push_back(std::move(problem));
    return result;
  };
  std::array<std::int64_t, trace_columns> row{};
  while (pos < text.size()) {
    const std::size_t eol = text.find('\n', pos);
    ++line_number;
    if (eol == std::string::npos) return fail("ends without a line end (truncated?)");
    std::string_view line(text.data() + pos, eol - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    pos = eol + 1;
    if (line_number == 1) {
      if (line != trace_header()) return fail("not the header of a trace");
      continue;
    }
    const std::string problem = parse_row(line, row);
    if (!problem.empty()) return fail(problem);
    if (!s.sample.empty() && row[0] <= s.sample.back()) {
      return fail("sample numbers do not increase");
    }
    s.sample.push_back(row[0]);
    for (std::size_t m = 0; m < measure_count; ++m) {
      s.values[m].push_back(static_cast<double>(row[3 + m]));
    }
  }
  if (line_number == 0) {
    line_number = 1;
    return fail("empty file");
  }
  result.series = std::move(s);
  return result;
}

loaded_chain load_samples(const chain_files& files, std::int64_t key) {
  loaded_chain result;
  result.series.label = chain_label(key);
  for (const auto& [number, name] : files.samples) {
    const sample_read read = read_sample_file(name);
    if (!read.error.empty()) {
      result.problems.push_back(name + ": " + read.error);
      continue;
    }
    result.series.sample.push_back(number);
    const std::array<double, measure_count> v = measure_values(measure(read.graph));
    for (std::size_t m = 0; m < measure_count; ++m) result.series.values[m].push_back(v[m]);
  }
  return result;
}

loaded_chain load_digraph6(const std::string& name, std::int32_t n, std::int64_t key) {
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
    if (!read_digraph6(line, n, g, error) || node_count(g) != n) {
      if (error.empty()) error = "a graph of " + std::to_string(node_count(g)) + " nodes, not " +
                                 std::to_string(n);
      result.problems.push_back(name + ": line " + std::to_string(number) + ": " + error);
      return result;
    }
    result.series.sample.push_back(number);
    const std::array<double, measure_count> v = measure_values(measure(g));
    for (std::size_t m = 0; m < measure_count; ++m) result.series.values[m].push_back(v[m]);
  }
  return result;
}

loaded_chain load_chain(const chain_files& files, std::int32_t n, std::int64_t key) {
  if (!files.trace.empty()) return load_trace(files.trace, key);
  if (!files.digraph6.empty()) return load_digraph6(files.digraph6, n, key);
  return load_samples(files, key);
}
