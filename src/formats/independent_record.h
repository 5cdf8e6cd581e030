// The record of a run of independent samples (ombrel --independent): how
// it was made, how long it warmed up, how far apart it took its samples and
// what their figures are, beside the samples, as JSON:
//   path "Independent.n" n ".json"
// Figures that cannot be computed are null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sampler/walk_rules.h"

struct quantity_summary {
  std::string_view name;
  double mean = 0;
  double rhat = 0;
  double ess_bulk = 0;
  double ess_tail = 0;
  double tau_iterations = 0;  // autocorrelation time in the walk's iterations
  bool constant = false;      // every draw equal
};

// The decorrelation lags read on one of the warm-up's windows, in
// iterations, by series; 0 where a series is not read.
struct window_lags {
  std::int64_t window_iterations = 0;  // the window: the warm-up's last this many
  double measure = 0;                  // the measure's own draws
  double low = 0;                      // the indicator of its pooled 5% quantile
  double high = 0;                     // of its 95% quantile
  double two_states = 0;               // a measure of two values as a chain of two states
};

struct quantity_lags {
  std::string_view name;
  std::vector<window_lags> windows;  // the longest window first
};

// What the run made of its kept samples.
struct sample_verdict {
  bool good = true;
  std::string text;
};

struct independent_record {
  std::string version;
  std::vector<std::string> command;  // as given, the program first
  std::int32_t n = 0;
  std::int64_t samples = 0;  // asked for
  std::uint32_t chains = 0;
  std::uint32_t seed = 0;
  bool seed_drawn = false;   // no --seed: drawn, or taken from the checkpoint
  unsigned threads = 0;      // as resolved
  std::string sample_format = "rnet";  // or "digraph6"
  std::int64_t max_iterations = 0;     // 0: none
  double max_seconds = 0;              // 0: none
  bool resume = false;
  std::vector<double> ladder;  // replica exchange's weights; empty: the plain walk
  std::int64_t swap_every = 0;
  std::string method;     // "plain walk" or "replica exchange"
  std::size_t copies = 1;  // per chain
  walk_limits limits;                   // the target's bounds and edge weight
  std::vector<double> start_densities;  // by chain
  std::vector<std::string> start_sides;  // by chain: "random-dag" or "random-undirected"
  std::string status;     // "done", "iteration limit", "time limit", "stopped by SIGINT", ...
  std::int64_t warm_up_iterations = 0;  // per chain
  bool warmed_up = false;
  std::int64_t window_iterations = 0;   // the last part of the warm-up the verdict read
  std::int64_t record_interval = 0;     // iterations between the warm-up's draws
  std::int64_t spacing = 0;             // iterations between kept samples; 0: none chosen
  std::vector<std::int64_t> written;    // samples written, by chain
  std::vector<quantity_summary> warm_up;  // the window's figures
  std::vector<quantity_lags> lags;        // what the spacing was read from; empty: none read
  std::vector<quantity_summary> kept;     // the kept samples' figures
  std::int64_t kept_per_chain = 0;        // the equal prefix they are computed on
  sample_verdict verdict;                 // once every sample is written
  double seconds = 0;
};

std::string independent_record_name(const std::string& path, std::int32_t n);

std::string independent_record_json(const independent_record& r);

// What a record on disk says of its run: its arguments, its seed and how it
// ended, so that a run that failed writing before any checkpoint of it fit
// can begin again with its seed. `error` names what cannot be read.
struct independent_record_end {
  std::int32_t n = 0;
  std::int64_t samples = 0;
  std::int64_t chains = 0;
  std::uint32_t seed = 0;
  std::string status;
  std::string error;
};
independent_record_end read_independent_record_end(const std::string& name);
