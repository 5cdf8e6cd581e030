/*
 * Turns a chain's measures into CSV rows and hands them to an appended file. The header and the
 * rows are built apart, so the order of values in trace_measures_text must stay that of
 * measure_names. Going the other way, trace_row_measures cuts a row back to the text that
 * trace_measures_text made.
 */
#include "formats/trace.h"

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <filesystem>
#include <system_error>

std::string trace_header() {
  std::string header = "sample,iteration,accepted";
  for (const std::string_view name : measure_names) {
    header += ',';
    header += name;
  }
  return header;
}

namespace {

void append_number(std::string& out, std::int64_t v) {
  // The longest value, the lowest int64, takes 20 characters, so to_chars cannot run out of room
  // and its error code is not looked at.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, end);
}

}  // namespace

std::string trace_measures_text(const graph_measures& m) {
  std::string text;
  for (const std::int64_t v : {m.arrows, m.lines, m.edges, m.components, m.largest_component,
                               std::int64_t{m.undirected}, std::int64_t{m.directed},
                               std::int64_t{m.dag_model}}) {
    append_number(text, v);
    text += ',';
  }
  text.pop_back();
  return text;
}

std::optional<std::string_view> trace_row_measures(std::string_view row) {
  std::size_t at = 0;
  // In "5,500,120,3,2" the third comma is at index 9, which leaves "3,2"; "5,500,120" has only two
  // commas and gives none.
  for (int comma = 0; comma < 3; ++comma) {
    const std::size_t next = row.find(',', at);
    if (next == std::string_view::npos) return std::nullopt;
    at = next + 1;
  }
  return row.substr(at);
}

void trace_writer::add(std::int64_t sample, std::int64_t iteration, std::int64_t accepted,
                       const graph_measures& m) {
  row_.clear();
  for (const std::int64_t v : {sample, iteration, accepted}) {
    append_number(row_, v);
    row_ += ',';
  }
  row_ += trace_measures_text(m);
  row_ += '\n';
  file_.add(row_);
}

std::optional<trace_writer> open_chain_trace(bool wanted, const std::string& name,
                                             bool resumed, std::uintmax_t keep_bytes) {
  std::optional<trace_writer> trace;
  if (!wanted) return trace;
  if (resumed) {
    trace.emplace(name, keep_bytes);
  } else {
    trace.emplace(name);
  }
  return trace;
}

std::chrono::steady_clock::time_point chain_start_time(std::chrono::steady_clock::time_point start,
                                                       double elapsed_before) {
  // Moving the start back 90 seconds for 90 already spent makes now minus start count both runs.
  return start - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(elapsed_before));
}
