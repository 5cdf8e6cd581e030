// A chain's checkpoint: where its walk stands, so that a stopped run can be
// resumed and write exactly the files of a run that was never stopped.
//
// Text, one item per line: the format line, the run's arguments (n_vars,
// n_its, n_samples, path, seed, chain or "plain", and the --verify, --trace
// and samples flags as 0/1, the bounds and weight, " anneal" after them
// for an annealed walk), the sample being walked towards and its
// iterations already run, the accepted moves so far, the seconds run so far,
// the generator's state, then the graph as n lines of n 0/1 digits, and
// last the checksum of all the lines above (see checkpoint_lines.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "formats/checkpoint_kinds.h"
#include "formats/walk_position.h"
#include "graph/packed_graph.h"
#include "job/sampling_job.h"

// Within a long sample, a checkpoint at least this often.
inline constexpr auto checkpoint_interval = std::chrono::seconds(60);
// At the end of a sample, a checkpoint only when this long has passed since
// the last: a checkpoint holds the whole graph, and writing one per sample
// would cost more than short samples themselves. A stop by signal always
// writes one, so only a kill loses up to this much of the walk.
inline constexpr auto sample_checkpoint_gap = std::chrono::seconds(1);
// A run of independent samples (ombrel --independent) keeps one checkpoint
// for all its chains, so they pause together to write it and cannot write
// one at each sample's end as a run's chains do: this clock is its only
// one. At checkpoint_interval a kill would lose a minute where a run loses
// a second; at sample_checkpoint_gap every chain would wait for the slowest
// to reach its pause every second.
inline constexpr auto paused_checkpoint_interval = std::chrono::seconds(10);

// Where a chain's walk stands, and its accepted moves so far.
struct chain_position : walk_position {
  std::int64_t accepted = 0;
};

std::string checkpoint_text(const sampling_job& job, std::optional<std::uint32_t> chain,
                            const chain_position& at, const std::mt19937& gen,
                            const bit_graph& graph);

struct checkpoint_read {
  chain_position at;
  std::mt19937 gen;
  bit_graph graph;
  std::string error;  // empty when good; else "line L: what is wrong"
};

// Reads the checkpoint `name` of chain `chain` of `job` and checks all of
// it: the format line, the arguments against the job's, every count, the
// generator's state, and a graph of n_vars nodes that the walk can continue
// from (valid, without a cycle through an arrow).
checkpoint_read read_checkpoint(const std::string& name, const sampling_job& job,
                                std::optional<std::uint32_t> chain);
// The same for `text`, a checkpoint as checkpoint_text writes it, held
// within another file.
checkpoint_read read_checkpoint_text(std::string text, const sampling_job& job,
                                     std::optional<std::uint32_t> chain);

// The bytes of the trace `name` up to the end of its row `rows` (its header
// counted apart), for cutting the rows written after a checkpoint.
struct trace_cut {
  std::uintmax_t bytes = 0;
  std::string error;  // empty when the trace has the rows; else "line L: ..."
};
trace_cut find_trace_cut(const std::string& name, std::int64_t rows);
