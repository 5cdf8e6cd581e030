// The fields every kind of checkpoint is written with, one per line: the
// generators, the counts, the run's arguments and the graphs, each read
// from its numbered line of a sealed file (formats/sealed_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formats/sealed_file.h"
#include "graph/packed_graph.h"
#include "job/sampling_job.h"

namespace checkpoint_lines {

// What every checkpoint's text is written with: each item given, the
// format's own first, appended to `text` as a line of its own.
inline auto line_writer(std::string& text) {
  return [&text](std::string_view item) {
    text += item;
    text += '\n';
  };
}

std::string generator_text(const std::mt19937& gen);

// The shortest text that reads back as the same double.
std::string shortest(double v);

// The bounds (-1: none) and the weight, and whether the weight is annealed.
std::string walk_text(const sampling_job& job);

std::string chain_text(std::optional<std::uint32_t> chain);

// The most bytes a checkpoint of `job` can hold: its arguments, every count
// at its longest, a generator state per copy and the exchanges', a graph
// of n_vars rows per copy, and the checksum line.
std::uintmax_t checkpoint_size_limit(const sampling_job& job);

// Line `number` holds the count `what`, from lo to hi.
bool read_count(const line_source& lines, std::size_t number, std::string_view what,
                std::int64_t lo, std::int64_t hi, std::int64_t& value, std::string& error);

// The most seconds a checkpoint may say a chain has run: about 31 years,
// far below what the steady clock's nanoseconds can hold.
inline constexpr double most_seconds_run = 1e9;

// Line `number` holds the seconds a chain has run, from 0 to most_seconds_run.
bool read_seconds(const line_source& lines, std::size_t number, double& seconds,
                  std::string& error);

// Line `number` holds a generator's state, exactly as generator_text writes
// it: 624 words below 2^32 (the words are 64 bits wide here, so a larger
// one would be kept), not all zero where the generator uses them (it would
// draw only zeros), and a position from 0 to 624.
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

// A chain's walk held within a checkpoint of all the chains: its line
// count, then its lines (the chain's own checkpoint text).
void append_held_walk(std::string& text, const std::string& walk);
// Reads what append_held_walk wrote at line `number` for chain `k` (a count
// from 1 to `most_lines`, then that many lines), and moves `number` past it.
bool read_held_walk(const line_source& lines, std::size_t& number, std::size_t k,
                    std::int64_t most_lines, std::string& walk, std::string& error);

// Line `number` holds the seed a run of all the chains drew or was given,
// which must be `given` when there is one ("--seed is 'x' in the
// checkpoint but 'y' in this run").
bool read_seed(const line_source& lines, std::size_t number, std::optional<std::uint32_t> given,
               std::uint32_t& seed, std::string& error);

// "WHAT of chain K".
std::string chain_item(std::string_view what, std::size_t k);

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
