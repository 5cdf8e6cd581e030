/*
 * Compares one chain's files on disk with the measure rows its checkpoint kept, and reports the
 * first mismatch as text. The trace goes first and is compared as text, each kept row being
 * formatted again by measures_text. The samples follow, from one digraph6 file or from a file
 * each, and their graphs are measured afresh by row_of_graph. Nothing is written here; the caller
 * gets either an error or the length of trace to keep.
 */
#include "run/independent/independent_kept.h"

#include <optional>
#include <string_view>

#include "formats/checkpoint.h"
#include "formats/checkpoint_lines.h"
#include "formats/digraph6.h"
#include "formats/files.h"
#include "formats/sample_reader.h"
#include "formats/trace.h"
#include "formats/walkable.h"
#include "measures/measures.h"

namespace {

// A row of measures as the trace writes them.
std::string measures_text(const measure_row& row) {
  graph_measures m;
  m.arrows = row[0];
  m.lines = row[1];
  m.edges = row[2];
  m.components = row[3];
  m.largest_component = row[4];
  // The row holds its flags as integers, so any nonzero value reads as true.
  m.undirected = row[5] != 0;
  m.directed = row[6] != 0;
  m.dag_model = row[7] != 0;
  return trace_measures_text(m);
}

measure_row row_of_graph(const bit_graph& g) {
  const auto v = measure_values(measure(g));
  measure_row row{};
  // The order must be that of the kept rows, whose positions measures_text reads by number: a
  // change to one needs the other.
  for (std::size_t q = 0; q < row.size(); ++q) row[q] = static_cast<std::int64_t>(v[q]);
  return row;
}

std::string sample_words(std::int64_t s) {
  return "the checkpoint holds other measures for sample " + std::to_string(s) +
         ": the file was changed since";
}

// Each kept row of the trace `name` has the measures of its sample.
std::string trace_rows_problem(const std::string& name, const std::vector<measure_row>& kept) {
  std::string rows;
  std::string unread;
  // One line more than the kept rows, for the header: 3 samples ask for 4 lines.
  if (!checkpoint_lines::read_head(name, kept.size() + 1, longest_trace_line, rows, unread)) {
    return unread;
  }
  std::size_t at = rows.find('\n') + 1;  // past the header
  for (std::size_t s = 1; s <= kept.size(); ++s) {
    const std::size_t end = rows.find('\n', at);
    const std::string_view row(rows.data() + at, end - at);
    at = end + 1;
    const std::optional<std::string_view> measures = trace_row_measures(row);
    // A row whose measures cannot be picked out is reported just like one whose measures differ.
    // Samples count from 1 and `kept` from 0, so sample 1 is held against kept[0].
    if (!measures || *measures != measures_text(kept[s - 1])) {
      return "row " + std::to_string(s) + ": " + sample_words(static_cast<std::int64_t>(s));
    }
  }
  return {};
}

}  // namespace

kept_check check_kept_files(const kept_chain_files& files, const std::vector<measure_row>& kept) {
  kept_check check;
  const auto written = static_cast<std::int64_t>(kept.size());
  // A chain with no samples yet passes with 0 trace bytes, before any file is looked for.
  if (written == 0) return check;
  const std::string trace = trace_file_name(files.path, files.n_vars, files.spacing, files.chain);
  const trace_cut cut = find_trace_cut(trace, written);
  std::string problem = cut.error;
  if (problem.empty()) problem = trace_rows_problem(trace, kept);
  if (!problem.empty()) {
    check.error = "bad trace " + trace + ": " + problem;
    return check;
  }
  // Set before the samples are checked, so it can be nonzero beside an error: callers must look at
  // `error` first, as traces_fit does.
  check.trace_bytes = cut.bytes;
  if (files.digraph6) {
    const std::string d6 = digraph6_file_name(files.path, files.n_vars, files.spacing, files.chain);
    problem = kept_digraph6_problem(
        d6, files.n_vars, written, files.limits, nullptr,
        [&](std::int64_t s, const bit_graph& g) -> std::string {
          // An empty string accepts the sample; other text becomes the problem reported.
          return row_of_graph(g) == kept[static_cast<std::size_t>(s - 1)] ? std::string()
                                                                          : sample_words(s);
        });
    if (!problem.empty()) check.error = "bad samples " + d6 + ": " + problem;
    return check;
  }
  // Every sample file the checkpoint counts is there, whole, a graph the
  // walk can hold and the one whose measures it holds.
  for (std::int64_t s = 1; s <= written; ++s) {
    const std::string name =
        sample_file_name(files.path, files.n_vars, files.spacing, files.chain, s);
    const sample_read r = read_sample_file(name, files.n_vars);
    // From here each check runs only while `problem` is empty, so the first failure is the one
    // named, and a graph that could not be read is never measured.
    problem = r.error;
    if (problem.empty() && node_count(r.graph) != files.n_vars) {
      problem = "a sample of " + std::to_string(r.labels.size()) + " nodes, the run's have " +
                std::to_string(files.n_vars);
    }
    if (problem.empty()) {
      if (const std::string p = walk_problem(r.graph); !p.empty()) problem = "the graph " + p;
    }
    if (problem.empty()) {
      if (const std::string b = broken_bound(r.graph, files.limits); !b.empty()) {
        problem = "the graph breaks --" + b;
      }
    }
    if (problem.empty() && row_of_graph(r.graph) != kept[static_cast<std::size_t>(s - 1)]) {
      problem = sample_words(s);
    }
    if (!problem.empty()) {
      check.error = "bad sample " + name + ": ";
      check.error += problem;
      check.error += " (the checkpoint counts it as written)";
      return check;
    }
  }
  return check;
}
