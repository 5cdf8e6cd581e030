// The pieces both kinds of checkpoint are read and written with: one item
// per line, each line asked for by its number, and every problem told as
// "line L: what is wrong".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formats/checkpoint_kinds.h"
#include "job/sampling_job.h"
#include "graph/packed_graph.h"

namespace checkpoint_lines {

std::string generator_text(const std::mt19937& gen);

// The shortest text that reads back as the same double.
std::string shortest(double v);

// The bounds (-1: none) and the weight, and whether the weight is annealed.
std::string walk_text(const sampling_job& job);

std::string chain_text(std::optional<std::uint32_t> chain);

// "line L: what".
std::string at_line(std::size_t line, std::string_view what);

std::string quoted(std::string_view text);

// The whole file `name`, or false with `error` set.
bool read_text(const std::string& name, std::string& text, std::string& error);

// The lines of a file, each asked for by its number, with the error for a
// line that is missing or has no line end.
class line_source {
 public:
  explicit line_source(const std::string& text);

  std::size_t count() const { return lines_.size(); }

  // Line `number` (from 1), or false with `error` set.
  bool get(std::size_t number, std::string_view& line, std::string& error) const;

 private:
  std::vector<std::string_view> lines_;
  bool unended_ = false;
};

// Line 1 names the format `expected`, one of the two above; a checkpoint of
// the other kind is told as such, so that a run given the wrong options
// learns which ones made the file.
bool read_format(const line_source& lines, std::string_view expected, std::string& error);

// Line `number` holds the count `what`, from lo to hi.
bool read_count(const line_source& lines, std::size_t number, std::string_view what,
                std::int64_t lo, std::int64_t hi, std::int64_t& value, std::string& error);

// Line `number` holds the seconds a chain has run.
bool read_seconds(const line_source& lines, std::size_t number, double& seconds,
                  std::string& error);

// Line `number` holds a generator's state, exactly as generator_text writes it.
bool read_generator(const line_source& lines, std::size_t number, std::mt19937& gen,
                    std::string& error);

// Line `number` is `expected`; else "WHAT is 'x' in the checkpoint but 'y' in this run".
bool read_same(const line_source& lines, std::size_t number, std::string_view what,
               const std::string& expected, std::string& error);

// The arguments of the run on lines 2 to 11 (n_vars ... the walk's bounds
// and weight), each as this run has it.
bool read_run_arguments(const line_source& lines, const sampling_job& job,
                        std::optional<std::uint32_t> chain, std::string& error);
std::string run_arguments_text(const sampling_job& job, std::optional<std::uint32_t> chain);
inline constexpr std::size_t first_after_arguments = 12;

// The n rows of 0/1 digits of a graph, each ending in a line end.
std::string graph_text(const bit_graph& g);
// Reads the n rows of a graph from line `first` on: digits 0 or 1, none on
// the diagonal.
bool read_graph(const line_source& lines, std::size_t first, std::int32_t n, bit_graph& g,
                std::string& error);

// The same, and the graph is one the walk can hold (free of cycles through
// an arrow, valid) within the job's bounds: a checkpoint is refused before
// the run writes anything, whichever kind it is.
bool read_walkable_graph(const line_source& lines, std::size_t first, const sampling_job& job,
                         bit_graph& g, std::string& error);

}  // namespace checkpoint_lines
