#include "run/independent.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "diagnostics/warm_up.h"
#include "formats/checkpoint.h"
#include "formats/files.h"
#include "formats/independent_checkpoint.h"
#include "formats/independent_record.h"
#include "formats/trace.h"
#include "measures/measures.h"
#include "run/dag_starts.h"
#include "run/independent_walks.h"
#include "run/stale_files.h"
#include "run/stop.h"

namespace {

using steady = std::chrono::steady_clock;

// Draws each chain adds between two verdicts: at least this many, and at
// least an eighth of those it holds, so that on a few nodes, where the walk
// is cheap, the verdicts do not cost more than the walk, and on many the
// warm-up overshoots the verdict by little.
constexpr std::int64_t round_draws = 50;
// The chains pause for a checkpoint this often, wherever they stand (the
// checkpoint holds how far into a gap or a spacing each is), so that a
// kill loses at most this much of the walk and no chain waits long for the
// others.
constexpr auto independent_checkpoint_interval = std::chrono::seconds(10);

const char* halt_status(halt h, int signal) {
  if (h == halt::iterations) return "iteration limit";
  if (h == halt::time) return "time limit";
  if (h == halt::signal) return signal == SIGTERM ? "stopped by SIGTERM" : "stopped by SIGINT";
  return "done";
}

void print_figures(std::ostream& out, const std::vector<quantity_summary>& qs) {
  out << std::left << std::setw(18) << "measure" << std::right << std::setw(12) << "mean"
      << std::setw(8) << "r_hat" << std::setw(10) << "ess_bulk" << std::setw(10) << "ess_tail"
      << std::setw(16) << "tau_iterations" << '\n';
  for (const quantity_summary& q : qs) {
    out << std::left << std::setw(18) << q.name << std::right << std::fixed
        << std::setprecision(3) << std::setw(12) << q.mean << std::setw(8) << q.rhat
        << std::setprecision(0) << std::setw(10) << q.ess_bulk << std::setw(10) << q.ess_tail
        << std::setw(16) << q.tau_iterations << '\n';
  }
  out << std::defaultfloat << std::setprecision(6);
}

bool file_exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

void report_file(std::ostream& err, const file_result& r, const std::string& name) {
  err << file_problem(r, name) << std::endl;
}

// A run of independent samples under way: its chains, where they stand,
// its record, and the checkpoint that lets it go on.
class independent_run {
 public:
  independent_run(const independent_request& request, std::ostream& out, std::ostream& err)
      : rq_(request), out_(out), err_(err), began_(steady::now()) {
    threads_ = rq_.threads == 0 ? std::max(1U, std::thread::hardware_concurrency()) : rq_.threads;
    copy_threads_ = std::max(1U, threads_ / std::max(1U, std::min(threads_, rq_.chains)));
    lim_.max_iterations = rq_.max_iterations;
    if (rq_.max_seconds > 0) {
      lim_.deadline = began_ + std::chrono::duration_cast<steady::duration>(
                                   std::chrono::duration<double>(rq_.max_seconds));
    }
    lim_.checkpoint_due = began_ + independent_checkpoint_interval;
    last_checkpoint_ = began_;
    key_.n_vars = rq_.n_vars;
    key_.samples = rq_.samples;
    key_.chains = rq_.chains;
    if (rq_.seed_given) key_.seed = rq_.seed;
    key_.method = independent_method_text(rq_.replicas.weights, rq_.replicas.swap_every);
    // Fewer than 2 * kept_draws before a round, which adds an eighth.
    key_.most_draws = 2 * kept_draws + 2 * kept_draws / 8;
    key_.most_walk_bytes = independent_walk_size_limit(rq_);
    checkpoint_name_ = independent_checkpoint_name(rq_.path, rq_.n_vars);
    record_name_ = independent_record_name(rq_.path, rq_.n_vars);
  }

  int run();

 private:
  int begin();
  halt warm_up(window_verdict& verdict);
  halt draw_samples();
  halt advance_round(std::size_t k);
  halt advance_samples(std::size_t k);
  void save();
  void save_if(std::chrono::seconds after);
  bool traces_fit();
  int finish(int status);
  int stopped(halt h);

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
  std::vector<std::optional<trace_writer>> traces_;
  std::vector<std::uintmax_t> trace_keep_;  // of a resumed chain's trace, the bytes it counts
  steady::time_point last_checkpoint_;
  std::mutex console_;
  std::atomic<bool> failed_{false};
  independent_record record_;
};

// The chains, fresh or from the checkpoint; 0, or the status to end with.
int independent_run::begin() {
  resolved_ = rq_;
  std::optional<independent_checkpoint_read> c;
  if (rq_.resume && file_exists(checkpoint_name_)) {
    c = read_independent_checkpoint(checkpoint_name_, key_);
    if (!c->error.empty()) {
      err_ << "ombrel: bad checkpoint " << checkpoint_name_ << ": " << c->error << std::endl;
      return 2;
    }
    resolved_.seed = c->seed;
    // What a kill left half written: samples, the checkpoint, the record.
    const std::string samples = rq_.path + "Vorn.n" + std::to_string(rq_.n_vars) + ".it";
    remove_stale_temporaries(
        rq_.path,
        [&](std::string_view name) {
          return name == checkpoint_name_ || name == record_name_ ||
                 (name.starts_with(samples) && name.ends_with(".rNet"));
        },
        out_);
  } else if (rq_.resume && file_exists(record_name_)) {
    err_ << "ombrel: nothing to resume: " << record_name_ << " is there and "
         << checkpoint_name_ << " is not, so the run ended; a new run needs another path"
         << std::endl;
    return 2;
  }
  out_ << "Seed: " << resolved_.seed << std::endl;
  if (rq_.replicas.on()) {
    out_ << "Replicas: " << rq_.replicas.weights.size() << " copies, exchanges every "
         << rq_.replicas.swap_every << " iterations" << std::endl;
  }
  chains_.resize(rq_.chains);
  for (std::uint32_t k = 0; k < rq_.chains; ++k) {
    if (!c) {
      chains_[k].walker = fresh_independent_chain(resolved_, k, copy_threads_);
      continue;
    }
    chains_[k].at = std::move(c->progress.chains[k]);
    std::string error;
    chains_[k].walker = resumed_independent_chain(resolved_, k, copy_threads_,
                                                  chains_[k].at.walk, chains_[k].at.done, error);
    if (!chains_[k].walker) {
      err_ << "ombrel: bad checkpoint " << checkpoint_name_ << ": chain " << k << "'s walk: "
           << error << std::endl;
      return 2;
    }
    chains_[k].at.walk.clear();
  }
  if (c) {
    progress_ = std::move(c->progress);
    progress_.chains.clear();
    elapsed_before_ = progress_.elapsed;
    out_ << "Resuming from " << checkpoint_name_ << ": ";
    if (progress_.sampling) {
      std::int64_t written = 0;
      for (const chain_state& s : chains_) written += s.at.written;
      out_ << written << " of " << rq_.samples << " samples written" << std::endl;
    } else {
      out_ << "warm-up, " << chains_[0].at.done << " iterations per chain" << std::endl;
    }
  } else {
    progress_.gap = first_record_interval(rq_.n_vars);
  }
  record_.n = rq_.n_vars;
  record_.samples = rq_.samples;
  record_.chains = rq_.chains;
  record_.seed = resolved_.seed;
  record_.method = rq_.replicas.on() ? "replica exchange" : "plain walk";
  record_.copies = std::max<std::size_t>(1, rq_.replicas.weights.size());
  const dag_start_request spread;
  for (std::uint32_t k = 0; k < rq_.chains; ++k) {
    record_.start_densities.push_back(start_density(spread, k));
  }
  // The N samples, shared among the chains: the first N mod K take one more.
  share_.assign(rq_.chains, rq_.samples / rq_.chains);
  const auto more = static_cast<std::size_t>(rq_.samples % rq_.chains);
  for (std::size_t k = 0; k < more; ++k) ++share_[k];
  return 0;
}

// Where the run stands, written whole under the checkpoint's name: every
// trace row it counts reaches its file first.
void independent_run::save() {
  for (auto& t : traces_) {
    if (t) t->sync();
  }
  independent_progress p = progress_;
  p.elapsed = elapsed_before_ + std::chrono::duration<double>(steady::now() - began_).count();
  for (const chain_state& c : chains_) {
    p.chains.push_back(c.at);
    p.chains.back().walk = c.walker->checkpoint_text(c.at.done);
  }
  if (const file_result r =
          write_whole_file(checkpoint_name_, independent_checkpoint_text(key_, resolved_.seed, p));
      !r.ok()) {
    report_file(err_, r, checkpoint_name_);
    failed_ = true;
  }
  last_checkpoint_ = steady::now();
  lim_.checkpoint_due = last_checkpoint_ + independent_checkpoint_interval;
}

void independent_run::save_if(std::chrono::seconds after) {
  if (steady::now() - last_checkpoint_ >= after) save();
}

// Chain k's draws up to the end of the round, a gap apart.
halt independent_run::advance_round(std::size_t k) {
  chain_state& c = chains_[k];
  while (static_cast<std::int64_t>(c.at.draws.size()) < progress_.round_end) {
    if (const halt h = walk_for(c, progress_.gap - c.at.into, lim_); h != halt::none) return h;
    c.at.draws.push_back(row_of(measure(c.walker->graph())));
    c.at.into = 0;
  }
  return halt::none;
}

// The warm-up: rounds of draws until a window of them settles (or a limit
// or a stop comes first).
halt independent_run::warm_up(window_verdict& verdict) {
  for (;;) {
    if (progress_.round_end == 0) {
      const auto held = static_cast<std::int64_t>(chains_[0].at.draws.size());
      progress_.round_end = held + std::max(round_draws, held / 8);
    }
    halt h = halt::pause;
    while (h == halt::pause) {
      h = for_each_chain(chains_.size(), threads_, [&](std::size_t k) { return advance_round(k); });
      if (h != halt::none) save();
    }
    if (h != halt::none) {
      // Where the chains stand, the round cut short included.
      for (const chain_state& c : chains_) {
        record_.warm_up_iterations = std::max(record_.warm_up_iterations, c.at.done);
      }
      return h;
    }
    progress_.round_end = 0;
    if (chains_[0].at.draws.size() >= 2 * kept_draws) {
      for (chain_state& c : chains_) {
        std::vector<measure_row>& d = c.at.draws;
        for (std::size_t i = 0; 2 * i + 1 < d.size(); ++i) d[i] = d[2 * i + 1];
        d.resize(d.size() / 2);
      }
      progress_.gap *= 2;
    }
    record_.warm_up_iterations = chains_[0].at.done;
    verdict = judge_draws(chains_, progress_.gap, record_);
    if (verdict.settled) return halt::none;
    save_if(sample_checkpoint_gap);
  }
}

// Chain k's samples up to its share, the spacing apart: its sample files,
// its trace rows, and their measures.
halt independent_run::advance_samples(std::size_t k) {
  chain_state& c = chains_[k];
  const auto chain = static_cast<std::uint32_t>(k);
  const auto its = static_cast<std::int32_t>(record_.spacing);
  while (c.at.written < share_[k] && !failed_) {
    if (const halt h = walk_for(c, record_.spacing - c.at.into, lim_); h != halt::none) return h;
    const bit_graph& g = c.walker->graph();
    const std::int64_t s = c.at.written + 1;
    const std::string name = sample_file_name(rq_.path, rq_.n_vars, its, chain, s);
    if (const file_result r = write_sample_file(name, g.out); !r.ok()) {
      failed_ = true;
      const std::lock_guard<std::mutex> lock(console_);
      report_file(err_, r, name);
      return halt::none;
    }
    const graph_measures m = measure(g);
    // The trace counts from the end of the warm-up (the record says how long
    // it was), so that sample s stands at s times the spacing, as in the
    // trace of a run with that n_its.
    traces_[k]->add(s, c.at.done - progress_.warm_up_iterations,
                    c.walker->accepted() - c.at.warm_accepted, m);
    c.at.kept.push_back(row_of(m));
    c.at.written = s;
    c.at.into = 0;
  }
  return halt::none;
}

halt independent_run::draw_samples() {
  const auto its = static_cast<std::int32_t>(record_.spacing);
  traces_.resize(chains_.size());
  for (std::size_t k = 0; k < chains_.size(); ++k) {
    const std::string name =
        trace_file_name(rq_.path, rq_.n_vars, its, static_cast<std::uint32_t>(k));
    if (chains_[k].at.written == 0) {
      traces_[k].emplace(name);
    } else {
      traces_[k].emplace(name, trace_keep_[k]);
    }
    if (!traces_[k]->status().ok()) {
      report_file(err_, traces_[k]->status(), name);
      failed_ = true;
      return halt::none;
    }
  }
  halt h = halt::pause;
  while (h == halt::pause) {
    h = for_each_chain(chains_.size(), threads_,
                       [&](std::size_t k) { return advance_samples(k); });
    if (h != halt::none) save();
  }
  for (std::size_t k = 0; k < chains_.size(); ++k) {
    const std::string name =
        trace_file_name(rq_.path, rq_.n_vars, its, static_cast<std::uint32_t>(k));
    if (const file_result r = traces_[k]->finish(); !r.ok()) {
      report_file(err_, r, name);
      failed_ = true;
    }
  }
  return h;
}

// A resumed run's traces hold the rows its checkpoint counts: else it is
// refused before anything is written.
bool independent_run::traces_fit() {
  const auto its = static_cast<std::int32_t>(record_.spacing);
  trace_keep_.assign(chains_.size(), 0);
  for (std::size_t k = 0; k < chains_.size(); ++k) {
    if (chains_[k].at.written == 0) continue;
    const std::string name =
        trace_file_name(rq_.path, rq_.n_vars, its, static_cast<std::uint32_t>(k));
    const trace_cut cut = find_trace_cut(name, chains_[k].at.written);
    if (!cut.error.empty()) {
      err_ << "ombrel: bad trace " << name << ": " << cut.error << std::endl;
      return false;
    }
    trace_keep_[k] = cut.bytes;
  }
  return true;
}

int independent_run::finish(int status) {
  record_.seconds =
      elapsed_before_ + std::chrono::duration<double>(steady::now() - began_).count();
  record_.written.clear();
  for (const chain_state& c : chains_) record_.written.push_back(c.at.written);
  if (const file_result r = write_whole_file(record_name_, independent_record_json(record_));
      !r.ok()) {
    report_file(err_, r, record_name_);
    if (status == 0) status = 1;
  }
  out_ << "Record: " << record_name_ << std::endl;
  return status;
}

// The end of a run that a limit or a signal stopped: its checkpoint is
// written, and the user told how to go on.
int independent_run::stopped(halt h) {
  err_ << "ombrel: to go on (with a higher limit where one stopped it), run in the same folder:\n"
       << rq_.resume_command << std::endl;
  return finish(h == halt::signal ? 128 + stop_signal() : limit_status);
}

int independent_run::run() {
  if (const int status = begin(); status != 0) return status;
  out_ << "Method: " << record_.method;
  if (rq_.replicas.on()) out_ << " (" << record_.copies << " copies per chain)";
  out_ << ", " << rq_.chains << " chains from random-DAG starts" << std::endl;

  window_verdict verdict;
  const bool resumed_sampling = progress_.sampling;
  if (progress_.sampling) {
    record_.warm_up_iterations = progress_.warm_up_iterations;
    verdict = judge_draws(chains_, progress_.gap, record_);
  } else if (const halt h = warm_up(verdict); h != halt::none) {
    record_.status = halt_status(h, stop_signal());
    err_ << "ombrel: " << record_.status << " reached during the warm-up, after "
         << record_.warm_up_iterations << " iterations per chain: the chains do not agree yet"
         << " (R-hat and ESS of the last window in " << record_name_ << "); nothing sampled"
         << std::endl;
    return stopped(h);
  }
  record_.warmed_up = true;
  const auto gap = static_cast<double>(progress_.gap);
  record_.spacing = static_cast<std::int64_t>(spacing_for(verdict.lag * gap, gap));
  if (resumed_sampling && !traces_fit()) return 2;
  const window_rule rule;
  out_ << "Warm-up: " << record_.warm_up_iterations << " iterations per chain; every R-hat <= "
       << rule.rhat_limit << " and bulk and tail ESS >= " << rule.min_ess << " over the last "
       << record_.window_iterations << std::endl;
  print_figures(out_, record_.warm_up);
  out_ << "Spacing: " << record_.spacing
       << " iterations (where every measure's autocorrelation has fallen to e^-4)" << std::endl;
  if (record_.spacing > 2147483647) {
    err_ << "ombrel: a spacing of " << record_.spacing
         << " iterations is beyond what file names hold (2147483647)" << std::endl;
    record_.status = "spacing too long";
    return finish(limit_status);
  }
  if (!progress_.sampling) {
    progress_.sampling = true;
    progress_.warm_up_iterations = record_.warm_up_iterations;
    for (chain_state& c : chains_) {
      c.at.warm_accepted = c.walker->accepted();
      c.at.into = 0;
    }
    save();
  }
  if (rq_.max_iterations > 0 &&
      record_.warm_up_iterations + share_[0] * record_.spacing > rq_.max_iterations) {
    record_.status = "iteration limit";
    err_ << "ombrel: the samples need " << record_.warm_up_iterations + share_[0] * record_.spacing
         << " iterations per chain in all, beyond --max-iterations " << rq_.max_iterations
         << "; nothing sampled" << std::endl;
    return stopped(halt::iterations);
  }
  const halt h = draw_samples();
  // The figures of the kept samples, on the prefix every chain has.
  std::size_t common = chains_[0].at.kept.size();
  for (const chain_state& c : chains_) common = std::min(common, c.at.kept.size());
  record_.kept_per_chain = static_cast<std::int64_t>(common);
  if (common >= 4) {
    std::vector<chain_draws> kept = window_of(chains_, 0, true);
    for (chain_draws& q : kept) {
      for (auto& chain : q) chain.resize(common);
    }
    window_rule none = rule;
    none.min_draws = 0;
    record_.kept = summaries(judge_window(kept, none), static_cast<double>(record_.spacing));
  }
  std::int64_t written = 0;
  for (const chain_state& c : chains_) written += c.at.written;
  if (h != halt::none) {
    record_.status = halt_status(h, stop_signal());
    err_ << "ombrel: " << record_.status << " reached after " << written << " of "
         << rq_.samples << " samples; those written are kept" << std::endl;
  } else {
    record_.status = failed_ ? "file error" : "done";
  }
  out_ << "Samples: " << written << " of " << rq_.samples << " written (spacing "
       << record_.spacing << "; ombrel-stats --burn-in 0 reads them)" << std::endl;
  if (!record_.kept.empty()) print_figures(out_, record_.kept);
  if (h != halt::none) return stopped(h);
  // Every sample is written: the run needs its checkpoint no more.
  if (!failed_) std::remove(checkpoint_name_.c_str());
  return finish(failed_ ? 1 : 0);
}

}  // namespace

std::int64_t first_record_interval(std::int32_t n) {
  return std::max<std::int64_t>(16, static_cast<std::int64_t>(n) * n / 4);
}

int sample_independent(const independent_request& request, std::ostream& out, std::ostream& err) {
  independent_run run(request, out, err);
  return run.run();
}
