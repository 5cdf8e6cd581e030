// The files a chain writes as it walks, for every mode that walks chains
// (a run's chain_runner.h and the independent mode): its trace and, with
// --samples digraph6, its digraph6 file, each opened afresh or, resumed,
// cut to what the checkpoint counts; a sample and its trace row; the sync
// before a checkpoint, and the checkpoint written whole.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "formats/appended_file.h"
#include "formats/files.h"
#include "formats/trace.h"
#include "graph/packed_graph.h"
#include "measures/measures.h"

// What a chain writes: which files, under which names.
struct chain_file_plan {
  chain_names names;
  std::int32_t n_vars = 0;
  bool trace = false;     // a trace of measures
  bool samples = true;    // the samples, as files or digraph6 lines
  bool digraph6 = false;  // the samples as lines of one digraph6 file
};

// A file's result and its name, for the caller to report.
using file_note = std::function<void(const file_result&, const std::string&)>;

class chain_files {
 public:
  // Opens the plan's trace and digraph6 file: afresh, or for a resumed
  // chain that has written `written` samples, the first `trace_bytes` of
  // the trace and the digraph6 lines of those samples. Each file's result
  // goes to `note`.
  chain_files(const chain_file_plan& plan, bool resumed, std::int64_t written,
              std::uintmax_t trace_bytes, const file_note& note);

  // Sample s, the graph `g`: its digraph6 line, or its sample file (whose
  // result is returned: a line is reported when the file is finished).
  file_result add_sample(std::int64_t s, const bit_graph& g);
  // Its trace row, when the chain keeps a trace: `iteration` and `accepted`
  // as the trace counts them.
  void add_row(std::int64_t s, std::int64_t iteration, std::int64_t accepted,
               const graph_measures& m);
  bool has_trace() const { return trace_.has_value(); }
  const chain_names& names() const { return plan_.names; }

  // Whether every line written so far has gone out whole: only then may a
  // checkpoint count them.
  bool whole() const;
  // Writes out what was added, so that a checkpoint written next counts
  // only what the files hold.
  void sync();
  // Closes the files, their results to `note` (a file that could not be
  // opened was reported when it was).
  void finish(const file_note& note);

 private:
  chain_file_plan plan_;
  std::optional<trace_writer> trace_;
  std::optional<appended_file> digraph6_;
};

// Writes the checkpoint `name` whole from `text()`. The text holds the
// whole graph (every copy's): a failed allocation is a failed file, and
// the last checkpoint stays.
file_result write_checkpoint_file(const std::string& name, const std::function<std::string()>& text);
