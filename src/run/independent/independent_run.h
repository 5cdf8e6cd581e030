// The run of independent samples behind sample_independent
// (independent.h), shared by the files that define it: the warm-up and the
// run's life in independent.cc, the samples in independent_samples.cc.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "diagnostics/warm_up.h"
#include "formats/checkpoint.h"
#include "formats/independent_checkpoint.h"
#include "formats/independent_record.h"
#include "run/independent/independent.h"
#include "run/independent/independent_console.h"
#include "run/independent/independent_walks.h"
#include "run/chain_files.h"
#include "run/chain_threads.h"
#include "cli/console/progress.h"
#include "run/services/run_lock.h"


using steady = std::chrono::steady_clock;

inline const char* halt_status(halt h, int signal) {
  if (h == halt::iterations) return "iteration limit";
  if (h == halt::time) return "time limit";
  if (h == halt::signal) return signal == SIGTERM ? "stopped by SIGTERM" : "stopped by SIGINT";
  return "done";
}

inline bool file_exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

// A run of independent samples under way: its chains, where they stand,
// its record, and the checkpoint that lets it go on.
class independent_run {
 public:
  independent_run(const independent_request& request, std::ostream& out, std::ostream& err)
      : rq_(request), out_(out), err_(err), began_(steady::now()) {
    threads_ = threads_asked(rq_.threads);
    copy_threads_ = share_threads(rq_.threads, rq_.chains).copies;
    lim_.max_iterations = rq_.max_iterations;
    if (rq_.max_seconds > 0) {
      lim_.deadline = began_ + std::chrono::duration_cast<steady::duration>(
                                   std::chrono::duration<double>(rq_.max_seconds));
    }
    lim_.checkpoint_due = began_ + paused_checkpoint_interval;
    last_checkpoint_ = began_;
    key_.n_vars = rq_.n_vars;
    key_.samples = rq_.samples;
    key_.chains = rq_.chains;
    if (rq_.seed_given) key_.seed = rq_.seed;
    key_.method = independent_method_text(rq_.replicas.weights, rq_.replicas.swap_every, rq_.limits);
    // Fewer than 2 * kept_draws before a round, which adds an eighth.
    key_.most_draws = 2 * kept_draws + 2 * kept_draws / 8;
    key_.most_walk_bytes = independent_walk_size_limit(rq_);
    checkpoint_name_ = independent_checkpoint_name(rq_.path, rq_.n_vars);
    record_name_ = independent_record_name(rq_.path, rq_.n_vars);
  }

  int run();

 private:
  struct warm_rounds;  // the warm-up's rounds under way (independent_rounds.cc)

  int take_samples();
  int begin();
  halt warm_up(window_verdict& verdict);
  void take_turns(warm_rounds& w);
  void walk_turn(warm_rounds& w, std::size_t k, std::unique_lock<std::mutex>& lock);
  void judge_round(warm_rounds& w, std::unique_lock<std::mutex>& lock);
  void back_to_round_end(warm_rounds& w);
  halt draw_samples();
  halt advance_round(chain_state& c, const round_plan& r, const std::atomic<bool>* yield);
  halt advance_samples(std::size_t k, std::int64_t upto);
  // The checkpoint of where every chain stands now.
  void save();
  // The checkpoint of the run at `p` with the chains at `chains`, their
  // walks' texts with them.
  void save(independent_progress p, std::vector<independent_chain_progress> chains);
  bool traces_fit();
  bool write_record();
  int finish(int status);
  int stopped(halt h);
  // A failed file's message, below the progress line (from any chain's thread).
  void report_file(const file_result& r, const std::string& name);
  void show_progress(bool on);
  bool open_files();

  const independent_request& rq_;
  independent_request resolved_;  // the request with the seed it runs with
  std::ostream& out_;
  std::ostream& err_;
  steady::time_point began_;
  unsigned threads_ = 1;
  unsigned copy_threads_ = 1;
  limits lim_;
  independent_key key_;
  std::string checkpoint_name_;
  std::string record_name_;
  independent_progress progress_;  // the run's own counts; the chains' in chains_
  double elapsed_before_ = 0;
  std::vector<chain_state> chains_;
  std::vector<std::int64_t> share_;
  std::vector<std::optional<chain_files>> files_;  // each chain's trace and samples
  std::vector<std::uintmax_t> trace_keep_;  // of a resumed chain's trace, the bytes it counts
  steady::time_point last_checkpoint_;
  std::mutex console_;
  std::atomic<bool> failed_{false};
  independent_record record_;
  std::optional<run_lock> sample_names_;  // the chains' names at the spacing
  std::vector<chain_progress> meters_;  // each chain's iterations, for the progress line
  independent_meter meter_;
  std::optional<progress_line> line_;  // last: it reads the meters
};
