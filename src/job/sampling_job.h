// What a run of ombrel was asked to do, as its command line resolved it:
// the run's arguments, its chains and every option that shapes the walk or
// its files. Plain data, read by the run and recorded by the checkpoints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graph/packed_graph.h"
#include "sampler/walk_rules.h"
#include "sampler/tempering/ladder.h"

// --start random-dag[:p]: each fresh chain, and each copy of a replica
// chain, begins from the largest chain graph of a random DAG drawn from its
// own stream, at density p or, without it, at a density spread from chain
// to chain.
struct dag_start_request {
  std::optional<double> density;
};

struct sampling_job {
  std::int32_t n_vars = 0;
  std::int32_t n_its = 0;
  std::int32_t n_samples = 0;
  std::string path;
  std::uint32_t seed = 0;
  bool verify = false;
  std::uint32_t first_chain = 0;  // chains first_chain .. first_chain + chains - 1
  std::uint32_t chains = 1;
  bool name_chains = false;  // false: the plain run's file names
  bool trace = false;        // a trace file of measures per chain
  bool samples = true;       // false: no sample files (only with a trace)
  bool digraph6 = false;     // the samples as one digraph6 file per chain
  unsigned threads = 0;  // at the most; 0: one per hardware thread
  bool resume = false;   // chains with a checkpoint continue from it
  walk_limits limits;    // bounds and edge weight of the walk
  const bit_graph* start = nullptr;  // where fresh chains begin; null: the empty graph
  std::optional<dag_start_request> dag_start;  // or each from a random DAG of its own
  bool progress_line = false;  // a live progress line on standard error (a terminal)
  replica_ladder replicas;  // copies of each chain at other weights; off: the plain walk
  bool anneal = false;      // the weight rises to 1 over the first quarter of the run

  // The chain number in the file names of chain first_chain + index: none
  // in a plain run's.
  std::optional<std::uint32_t> file_chain(std::uint32_t index) const {
    if (!name_chains) return std::nullopt;
    return first_chain + index;
  }
};
