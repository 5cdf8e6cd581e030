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
  std::vector<std::int64_t> sample;  // sample numbers, increasing
  std::array<std::vector<double>, measure_count> values;  // by measure, one per sample
};

struct loaded_chain {
  chain_series series;
  std::vector<std::string> problems;  // "file: line L: ...", each file skipped
};

// The trace's columns: sample, iteration, accepted, then the measures.
loaded_chain load_trace(const std::string& name, std::int64_t key);
loaded_chain load_samples(const chain_files& files, std::int64_t key);
// A chain's measures from its trace, else from its digraph6 file (of
// graphs on n nodes), else from its sample files.
loaded_chain load_chain(const chain_files& files, std::int32_t n, std::int64_t key);
