// The files of a count (ombrel --count): its record, as JSON,
//   path "Count.n" n ".json"
// and its histograms, the samples every copy of every chain took, from
// which the estimate can be computed again:
//   path "Count.n" n ".histograms.csv"
// with a header line and then, for each block of each chain, one line per
// copy and number of edges seen:
//   chain,block,copy,weight,edges,samples
// Figures that cannot be computed are null in the record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct share_figures {
  double log_exact_count = 0;  // ln of the kind's exact number; NaN: not known
  double log_share = 0;        // ln(exact / count), from the count; NaN without it
  double sampled = 0;          // share among the samples at weight 1
  double sampled_low = 0, sampled_high = 1;  // its 95% interval
  double hits = 0, draws = 0, effective_draws = 0;
  // The count by this route (exact / sampled share) and how far it lies
  // from the estimate, in combined standard errors; NaN where there is none.
  double route_log_count = 0, route_log_count_se = 0, agreement = 0;
};

struct count_record {
  std::string version;                // of the program that wrote it
  std::vector<std::string> command;   // its command line, one word a string
  std::int32_t n = 0;
  std::uint32_t seed = 0;
  std::uint32_t chains = 0;
  unsigned threads = 0;
  std::int64_t max_iterations = 0;  // the limits of this run; 0: none
  double max_seconds = 0;
  bool resume = false;  // this run went on from a checkpoint
  // The round from which the copies turned two lines into a complex: 0 but
  // for a count gone on from a checkpoint that did not record its moves.
  std::int64_t turns_from_round = 0;
  std::string status;  // "done", "time limit", "stopped by SIGINT", ...
  std::string method;  // of the estimate
  std::vector<double> weights;
  std::int64_t swap_every = 0;
  std::vector<std::int64_t> round_iterations;  // by copy: its iterations in a round of samples
  std::vector<double> exchange_rates;  // accepted share between copies i and i + 1, all chains
  bool warmed_up = false;
  std::int64_t warm_up_rounds = 0;  // per chain
  double warm_up_max_rhat = 0;
  double warm_up_min_ess = 0;
  double tau_rounds = 0;
  std::int64_t sample_rounds = 0;  // per chain
  std::size_t error_groups = 0;
  double target_se = 0;
  double log_count = 0, log_count_se = 0;
  double log_count_low = 0, log_count_high = 0;  // its 95% interval
  double stepping_stone_log_count = 0, stepping_stone_log_count_se = 0;
  std::int64_t first_edges = 0;                  // by_edges[0] is for this many edges
  std::vector<double> log_graphs, log_graphs_se;  // ln of the classes of each number of edges
  // The anchor: the exact numbers of classes with 0 .. anchor_edges edges,
  // held fixed by the estimate (none: the ladder reaches the empty graph).
  std::int64_t anchor_edges = 0;
  std::vector<double> anchor_graphs;
  share_figures dag_models, undirected;
  double seconds = 0;
};

std::string count_record_name(const std::string& path, std::int32_t n);
std::string count_histograms_name(const std::string& path, std::int32_t n);

std::string count_record_text(const count_record& r);

// One histogram of the file: what copy `copy` of chain `chain` saw in block
// `block`, its samples by number of edges from `first_edges` on.
struct histogram_lines {
  std::uint32_t chain = 0;
  std::size_t block = 0;
  std::size_t copy = 0;
  double weight = 0;
  std::int64_t first_edges = 0;
  const std::vector<double>* samples = nullptr;
};

std::string count_histograms_header();
// Appends the lines of `h` (the numbers of edges never seen left out).
void append_histogram_lines(std::string& text, const histogram_lines& h);
