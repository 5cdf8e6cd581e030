/*
 * Writes a plain checkpoint line by line under a seal and reads it back in the same order by fixed
 * line numbers, stopping at the first line that fails. The seal is taken off before any field is
 * parsed, whether the text comes from a file or from within another checkpoint. A separate search
 * finds where a trace must be cut to match the rows counted.
 */
#include "formats/checkpoint.h"

#include "formats/checkpoint_lines.h"
#include "formats/trace.h"

using namespace checkpoint_lines;

std::string checkpoint_text(const sampling_job& job, std::optional<std::uint32_t> chain,
                            const chain_position& at, const std::mt19937& gen,
                            const bit_graph& graph) {
  std::string text;
  const auto line = line_writer(text);
  line(checkpoint_format);
  // Added without `line`, since this text and the graph's already end each of their lines.
  text += run_arguments_text(job, chain);
  line(std::to_string(at.next_sample));
  line(std::to_string(at.done));
  line(std::to_string(at.accepted));
  line(shortest(at.elapsed));
  line(generator_text(gen));
  text += graph_text(graph);
  return sealed(std::move(text));
}

namespace {

// The lines of an unsealed checkpoint, checked as read_checkpoint says.
checkpoint_read parse_checkpoint(const std::string& text, const sampling_job& job,
                                 std::optional<std::uint32_t> chain) {
  checkpoint_read r;
  const line_source lines(text);
  if (!read_format(lines, checkpoint_format, r.error) ||
      !read_run_arguments(lines, job, chain, r.error)) {
    return r;
  }
  chain_position& at = r.at;
  // The order matters: each count read here bounds the next. With 10 samples the next one may be
  // 11, meaning that all are written; no iterations can then be under way, so the iterations done
  // must be 0. Accepted moves are bounded last, from the position just read.
  if (!read_count(lines, 12, "next sample", 1, std::int64_t{job.n_samples} + 1, at.next_sample,
                  r.error) ||
      !read_count(lines, 13, "iterations done", 0, at.next_sample > job.n_samples ? 0 : job.n_its,
                  at.done, r.error) ||
      !read_count(lines, 14, "accepted moves", 0, iterations_at(job, at), at.accepted, r.error)) {
    return r;
  }
  if (!read_seconds(lines, 15, at.elapsed, r.error) ||
      !read_generator(lines, 16, r.gen, r.error)) {
    return r;
  }
  constexpr std::size_t first_row = 17;
  if (!read_walkable_graph(lines, first_row, job, r.graph, r.error)) return r;
  const std::size_t last = first_row + static_cast<std::size_t>(job.n_vars) - 1;
  if (lines.count() > last) {
    std::string what = "more lines than the ";
    what += std::to_string(job.n_vars);
    what += " rows of the graph";
    r.error = at_line(last + 1, what);
  }
  return r;
}

}  // namespace

checkpoint_read read_checkpoint(const std::string& name, const sampling_job& job,
                                std::optional<std::uint32_t> chain) {
  std::string text;
  checkpoint_read r;
  if (!read_sealed(name, checkpoint_format, checkpoint_size_limit(job), text, r.error)) {
    return r;
  }
  return parse_checkpoint(text, job, chain);
}

checkpoint_read read_checkpoint_text(std::string text, const sampling_job& job,
                                     std::optional<std::uint32_t> chain) {
  checkpoint_read r;
  if (!unsealed_as(text, checkpoint_format, r.error)) return r;
  return parse_checkpoint(text, job, chain);
}

trace_cut find_trace_cut(const std::string& name, std::int64_t rows) {
  trace_cut cut;
  std::string text;
  // One line more than the rows, for the header.
  if (!read_head(name, static_cast<std::size_t>(rows) + 1, longest_trace_line, text,
                 cut.error)) {
    return cut;
  }
  const std::string header = trace_header();
  // The line end is compared too, so a longer header that merely starts alike is refused.
  if (text.compare(0, header.size() + 1, header + '\n') != 0) {
    std::string what = "expected the header ";
    what += quoted(header);
    cut.error = at_line(1, what);
    return cut;
  }
  // `at` stays just past the last line end accepted, so with 0 rows the cut keeps the header
  // alone. A last row without its line end counts as missing.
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
