// The trace of a chain: one CSV row of measures per sample, written as the
// run goes so that a long run can be looked at while it runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/appended_file.h"
#include "formats/files.h"
#include "measures/measures.h"

// The trace file's first line, without its line end.
std::string trace_header();

// A row's measures as the trace writes them: "arrows,lines,...,dag_model".
std::string trace_measures_text(const graph_measures& m);

// The measures of a trace row (without its line end): what follows its
// sample, iteration and accepted moves; none when it has fewer fields.
std::optional<std::string_view> trace_row_measures(std::string_view row);

// No line of a trace is longer, its line end counted: the header and rows
// of eleven numbers of at most 20 characters each, with room to spare.
inline constexpr std::size_t longest_trace_line = 4096;

class trace_writer {
 public:
  // Opens (and truncates) `name` and writes the header; status() tells
  // whether that worked.
  explicit trace_writer(const std::string& name) : file_(name, trace_header() + '\n') {}
  // Continues the trace `name` of a resumed chain: cuts it to its first
  // `keep_bytes` (the header and the rows before the checkpoint) and
  // appends from there.
  trace_writer(const std::string& name, std::uintmax_t keep_bytes) : file_(name, keep_bytes) {}

  // One row: sample s, iterations and accepted moves so far, the measures.
  void add(std::int64_t sample, std::int64_t iteration, std::int64_t accepted,
           const graph_measures& m);

  // Writes the rows added so far to the file, so that it holds every row a
  // checkpoint written next counts.
  void sync() { file_.sync(); }

  // Writes what is left and closes the file.
  file_result finish() { return file_.finish(); }
  file_result status() const { return file_.status(); }

 private:
  appended_file file_;
  std::string row_;
};

// The trace a chain writes when its run asks for one: a fresh one, or, for
// a chain resumed from its checkpoint, its first `keep_bytes` continued.
// Empty without a trace; status() tells whether it opened.
std::optional<trace_writer> open_chain_trace(bool wanted, const std::string& name,
                                             bool resumed, std::uintmax_t keep_bytes);

// When a chain's time began: `start` less the seconds its earlier runs spent.
std::chrono::steady_clock::time_point chain_start_time(std::chrono::steady_clock::time_point start,
                                                       double elapsed_before);
