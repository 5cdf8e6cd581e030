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
#include "diagnostics/verdict.h"
#include "stats/burn_in.h"
#include "stats/series.h"

// R-hat above this, or fewer effective draws per chain than this, and a
// figure is not to be trusted.
inline constexpr double rhat_limit = 1.01;
inline constexpr double ess_per_chain_limit = 100;

struct measure_figures {
  std::string_view name;
  convergence c;
  double tau_iterations = 0;  // autocorrelation time in iterations of the walk
  bool constant = false;      // every kept sample has the same value
  // Judged against independent draws: what they show (else none).
  std::optional<draw_reference> reference;
  // For an indicator (undirected, directed, dag_model): the 95% Wilson
  // interval of its fraction on `effective` draws, which holds with few or
  // no hits; none for the other measures.
  std::optional<fraction_interval> interval;
  double effective = 0;
};

struct count_estimate {
  std::string what;              // "undirected graphs"
  std::string basis;             // how the count follows from the fraction
  std::int64_t hits = 0;         // kept samples in the class
  std::int64_t draws = 0;        // kept samples
  double fraction = 0, lo = 0, hi = 0;  // 95% Wilson interval of the fraction
  // With no hit: only a lower bound on the count (reference / hi), in count_lo.
  long double reference = 0;     // the class's size on n nodes
  long double count = 0, count_lo = 0, count_hi = 0;
  std::string missing;           // why there is no estimate; empty when there is one
};

struct run_analysis {
  std::int32_t n = 0;
  std::int32_t n_its = 0;  // shared by every chain; 0 when `spacings` differ
  std::vector<std::string> chains;
  // Each chain's iterations between samples when they differ (independent
  // runs combined, each with its own spacing); empty when all share n_its.
  std::vector<std::int32_t> spacings;
  std::int64_t kept_per_chain = 0;
  std::int64_t burn_in = 0;
  // The burn-in the chains suggest; none with one chain or too few samples.
  std::optional<burn_in_suggestion> suggestion;
  std::vector<measure_figures> measures;
  std::vector<count_estimate> estimates;
  std::vector<std::string> warnings;  // the run is not good enough
  std::vector<std::string> notes;     // said for information
  std::size_t replicas = 0;  // copies per chain under replica exchange (its record); 0: none
  bool independent = false;  // samples of ombrel --independent: no warm-up among them
  std::string start;  // how the chains began (run_settings::start); "" unknown
  std::string verdict_text;  // what a good verdict says the figures met
};

// How a run's chains are judged.
struct analysis_setup {
  // Non-empty: the walk was bounded or weighted, as it says: its samples
  // are then not uniform over the valid graphs, so their fractions estimate
  // no count, and a note says so instead.
  std::string walk_note;
  // The chains are independent samples (ombrel --independent): the burn-in
  // is 0 unless one is given, and the effective sizes are held to what as
  // many independent draws show instead of 100 per chain.
  bool independent = false;
  // Whether the run's target is known (its record, or the command line):
  // without it no count is estimated.
  bool target_known = true;
};

// The number of Markov equivalence classes of DAGs on n nodes, where known
// (n = 1 .. 13), 0 beyond.
long double dag_class_count(int n);

// Drops the first `burn_in` samples of every chain (negative: half of the
// shortest chain, or none for independent samples), cuts every chain to the
// shortest, and judges them (diagnostics/verdict.h); with two or more chains
// of a walk also suggests a burn-in, and warns when the one in use is
// shorter. A chain's own n_its, where its series has one, stands for
// `n_its`; chains of different spacings give autocorrelation times in
// iterations at their mean spacing, and a note says so.
run_analysis analyse(std::int32_t n, std::int32_t n_its, const std::vector<chain_series>& chains,
                     std::int64_t burn_in, const analysis_setup& setup);
run_analysis analyse(std::int32_t n, std::int32_t n_its, const std::vector<chain_series>& chains,
                     std::int64_t burn_in, const std::string& walk_note = "");
