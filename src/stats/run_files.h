// Finding the files of runs among paths given by a user: traces, sample
// files and digraph6 files of samples, recognised by their names, grouped by run (nodes, iterations
// between samples) and by chain.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a file name says about the file.
struct file_role {
  enum class kind : std::uint8_t { trace, sample, digraph6, record, exchange } what = kind::trace;
  std::int32_t n = 0;
  std::int32_t n_its = 0;
  std::optional<std::uint32_t> chain;  // none: a plain run's file
  std::int64_t sample = 0;             // for a sample file
};

// The role of a file by its name (the part after the last '/'); none for a
// file that is neither a trace nor a sample file.
std::optional<file_role> role_of(const std::string& file_name);

struct chain_files {
  std::string trace;                                // empty when there is none
  std::map<std::int64_t, std::string> samples;      // sample number -> file
  std::string digraph6;  // every sample as a digraph6 line; empty when there is none
  std::string exchange;  // with replica exchange: the exchange rates
};

struct run_files {
  std::int32_t n = 0;
  std::int32_t n_its = 0;
  // "chain 3", or "plain" for a run without chains, in chain order.
  std::map<std::int64_t, chain_files> chains;       // key: chain, -1 for plain
  std::vector<std::string> records;                 // the records of the runs that wrote them
};

struct gathered {
  std::vector<run_files> runs;        // by n, then n_its
  std::vector<std::string> problems;  // paths that do not exist or hold no run file
};

// Every trace and sample file among `paths` (files, or folders whose files
// are read, not their subfolders).
gathered gather_runs(const std::vector<std::string>& paths);

std::string chain_label(std::int64_t key);
