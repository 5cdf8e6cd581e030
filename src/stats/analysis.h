// What a run's chains say: for every measure its mean with the Monte Carlo
// standard error, effective sample sizes, R-hat and autocorrelation time;
// warnings when the run is not good enough; and the estimated number of
// valid graphs on n nodes from the fractions of undirected graphs and of
// DAG models.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/convergence.h"
#include "stats/burn_in.h"
#include "stats/series.h"

// R-hat above this, or fewer effective draws per chain than this, and a
// figure is not to be trusted.
inline constexpr double rhat_limit = 1.01;
inline constexpr double ess_per_chain_limit = 100;
// Fewer samples than this in a class and its fraction says too little.
inline constexpr std::int64_t min_class_hits = 10;

struct measure_figures {
  std::string_view name;
  convergence c;
  double tau_iterations = 0;  // autocorrelation time in iterations of the walk
  bool constant = false;      // every kept sample has the same value
};

struct count_estimate {
  std::string what;              // "undirected graphs"
  std::string basis;             // how the count follows from the fraction
  std::int64_t hits = 0;         // kept samples in the class
  std::int64_t draws = 0;        // kept samples
  double fraction = 0, lo = 0, hi = 0;  // 95% interval of the fraction
  long double reference = 0;     // the class's size on n nodes
  long double count = 0, count_lo = 0, count_hi = 0;
  std::string missing;           // why there is no estimate; empty when there is one
};

struct run_analysis {
  std::int32_t n = 0;
  std::int32_t n_its = 0;
  std::vector<std::string> chains;
  std::int64_t kept_per_chain = 0;
  std::int64_t burn_in = 0;
  // The burn-in the chains suggest; none with one chain or too few samples.
  std::optional<burn_in_suggestion> suggestion;
  std::vector<measure_figures> measures;
  std::vector<count_estimate> estimates;
  std::vector<std::string> warnings;  // the run is not good enough
  std::vector<std::string> notes;     // said for information
  std::size_t replicas = 0;  // copies per chain under replica exchange (its record); 0: none
};

// The number of Markov equivalence classes of DAGs on n nodes, where known
// (n = 1 .. 13), 0 beyond.
long double dag_class_count(int n);

// Drops the first `burn_in` samples of every chain (negative: half of the
// shortest chain), cuts every chain to the shortest, and assesses; with two
// or more chains also suggests a burn-in, and warns when the one in use is
// shorter.
// `walk_note` non-empty says the walk was bounded or weighted, as it says:
// its samples are then not uniform over the valid graphs, so their
// fractions estimate no count, and a note says so instead.
run_analysis analyse(std::int32_t n, std::int32_t n_its, const std::vector<chain_series>& chains,
                     std::int64_t burn_in, const std::string& walk_note = "");
