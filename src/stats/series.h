// The measures of every sample of a chain, read from its trace or, without
// one, from its sample files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "measures/measures.h"
#include "stats/run_files.h"

struct chain_series {
  std::string label;                 // "chain 3" or "plain"
  std::int32_t n_its = 0;            // iterations between its samples, where known
  std::vector<std::int64_t> sample;  // sample numbers, increasing
  std::array<std::vector<double>, measure_count> values;  // by measure, one per sample
};

struct loaded_chain {
  chain_series series;
  std::vector<std::string> problems;  // "file: line L: ...", each file skipped
  std::uint64_t digest = 0;           // of a trace's lines, so that copies are told; 0: none
};

// The trace's columns: sample, iteration, accepted, then the measures, read
// row by row. Each row must be one a run of n nodes and n_its iterations
// between samples can write: iteration = sample * n_its, accepted moves
// within the iterations, 0 <= arrows, lines and edges = arrows + lines at
// most n(n - 1)/2, components and the largest within 1 .. n, flags 0 or 1
// that agree with the counts. The first row that is not is the problem.
loaded_chain load_trace(const std::string& name, std::int64_t key, std::int32_t n,
                        std::int32_t n_its);
// The sample files, each with a header of n labels.
loaded_chain load_samples(const chain_files& files, std::int64_t key, std::int32_t n);
// Every line of a digraph6 file, each a graph on n nodes.
loaded_chain load_digraph6(const std::string& name, std::int64_t key, std::int32_t n);
// A chain's measures from its trace, else from its digraph6 file, else from
// its sample files; its series carries n_its.
loaded_chain load_chain(const chain_files& files, std::int64_t key, std::int32_t n,
                        std::int32_t n_its);
