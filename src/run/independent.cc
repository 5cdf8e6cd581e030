#include "run/independent.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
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
#include "run/independent_chain.h"
#include "run/stale_files.h"
#include "run/stop.h"

namespace {

using steady = std::chrono::steady_clock;

// Draws of the measures kept per chain during the warm-up: at twice this
// many every other one is dropped and the gap between them doubles.
constexpr std::size_t kept_draws = 1000;
// Draws each chain adds between two verdicts: at least this many, and at
// least an eighth of those it holds, so that on a few nodes, where the walk
// is cheap, the verdicts do not cost more than the walk, and on many the
// warm-up overshoots the verdict by little.
constexpr std::int64_t round_draws = 50;
// Where the window may begin, as fractions 1/part of the draws, earliest
// first: the last half is always tried.
constexpr std::array<std::size_t, 3> window_cuts{8, 4, 2};
// A limit or a stop is looked at between walks of at most this many
// iterations.
constexpr std::int64_t halt_check_iterations = 1 << 16;
// The chains pause for a checkpoint this often, wherever they stand (the
// checkpoint holds how far into a gap or a spacing each is), so that a
// kill loses at most this much of the walk and no chain waits long for the
// others.
constexpr auto independent_checkpoint_interval = std::chrono::seconds(10);

// Why the chains stopped walking, the weightiest last: a pause lets the
// checkpoint be written and the walk go on.
enum class halt : std::uint8_t { none, pause, iterations, time, signal };

// What stops the chains early, shared by all of them.
struct limits {
  std::int64_t max_iterations = 0;
  std::optional<steady::time_point> deadline;
  steady::time_point checkpoint_due;

  halt reached(std::int64_t done) const {
    if (stop_signal() != 0) return halt::signal;
    if (max_iterations > 0 && done >= max_iterations) return halt::iterations;
    if (deadline && steady::now() >= *deadline) return halt::time;
    return halt::none;
  }
  bool pause_due() const { return steady::now() >= checkpoint_due; }
};

// A chain and where it stands.
struct chain_state {
  std::unique_ptr<independent_chain> walker;
  independent_chain_progress at;
};

// `its` iterations of chain `c`, cut short by a limit, a stop or a
// checkpoint due; returns why.
halt walk_for(chain_state& c, std::int64_t its, const limits& lim) {
  while (its > 0) {
    if (const halt h = lim.reached(c.at.done); h != halt::none) return h;
    if (lim.pause_due()) return halt::pause;
    std::int64_t block = std::min(its, halt_check_iterations);
    if (lim.max_iterations > 0) block = std::min(block, lim.max_iterations - c.at.done);
    c.walker->walk(block);
    c.at.done += block;
    c.at.into += block;
    its -= block;
  }
  return halt::none;
}

// f(k) for every chain k on up to `threads` threads; the weightiest halt
// any chain met, the first exception rethrown.
template <class F>
halt for_each_chain(std::size_t chains, unsigned threads, F&& f) {
  std::atomic<std::size_t> next{0};
  std::mutex m;
  halt worst = halt::none;
  std::exception_ptr error;
  const auto work = [&] {
    for (std::size_t k = next++; k < chains; k = next++) {
      try {
        const halt h = f(k);
        const std::lock_guard<std::mutex> lock(m);
        worst = std::max(worst, h);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(m);
        if (!error) error = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 1; t < std::min<std::size_t>(threads, chains); ++t) {
      workers.emplace_back(work);
    }
    work();
  }
  if (error) std::rethrow_exception(error);
  return worst;
}

measure_row row_of(const graph_measures& m) {
  const auto v = measure_values(m);
  measure_row row{};
  for (std::size_t q = 0; q < row.size(); ++q) row[q] = static_cast<std::int64_t>(v[q]);
  return row;
}

// The draws of every chain from `from` on, by measure.
std::vector<chain_draws> window_of(const std::vector<chain_state>& chains, std::size_t from,
                                   bool kept) {
  std::vector<chain_draws> window(measure_count, chain_draws(chains.size()));
  for (std::size_t k = 0; k < chains.size(); ++k) {
    const std::vector<measure_row>& rows = kept ? chains[k].at.kept : chains[k].at.draws;
    for (std::size_t d = from; d < rows.size(); ++d) {
      for (std::size_t q = 0; q < measure_count; ++q) {
        window[q][k].push_back(static_cast<double>(rows[d][q]));
      }
    }
  }
  return window;
}

std::vector<quantity_summary> summaries(const window_verdict& v, double gap) {
  std::vector<quantity_summary> out;
  for (std::size_t q = 0; q < v.quantities.size(); ++q) {
    const quantity_verdict& x = v.quantities[q];
    out.push_back({measure_names[q], x.c.mean, x.constant ? NAN : x.c.rhat,
                   x.constant ? NAN : x.c.ess_bulk, x.constant ? NAN : x.c.ess_tail,
                   x.tau * gap, x.constant});
  }
  return out;
}

// The verdict on the warm-up's draws: over the draws after the earliest of
// the cuts at which the chains already agree, so that starts near the
// typical graphs do not walk twice the window; the record takes its
// figures.
window_verdict judge_draws(const std::vector<chain_state>& chains, std::int64_t gap,
                           independent_record& record) {
  const window_rule rule;
  window_verdict verdict;
  const std::size_t held = chains[0].at.draws.size();
  std::size_t from = 0;
  for (const std::size_t part : window_cuts) {
    from = held / part;
    verdict = judge_window(window_of(chains, from, false), rule);
    if (verdict.settled) break;
  }
  record.window_iterations = static_cast<std::int64_t>(held - from) * gap;
  record.record_interval = gap;
  record.warm_up = summaries(verdict, static_cast<double>(gap));
  return verdict;
}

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
  err << (r.status == file_status::cannot_open ? "Cannot open the output file. "
                                               : "Cannot write the output file. ")
      << name << ": " << std::strerror(r.error) << std::endl;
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
    const std::int64_t rows = chains_[k].at.written;
    if (rows == 0) {
      traces_[k].emplace(name);
    } else {
      const trace_cut cut = find_trace_cut(name, rows);
      if (!cut.error.empty()) {
        err_ << "ombrel: bad trace " << name << ": " << cut.error << std::endl;
        failed_ = true;
        return halt::none;
      }
      traces_[k].emplace(name, cut.bytes);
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
  record_.spacing = static_cast<std::int64_t>(spacing_for(verdict.tau * gap, gap));
  const window_rule rule;
  out_ << "Warm-up: " << record_.warm_up_iterations << " iterations per chain; every R-hat <= "
       << rule.rhat_limit << " and bulk and tail ESS >= " << rule.min_ess << " over the last "
       << record_.window_iterations << std::endl;
  print_figures(out_, record_.warm_up);
  out_ << "Spacing: " << record_.spacing
       << " iterations (twice the largest autocorrelation time)" << std::endl;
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
