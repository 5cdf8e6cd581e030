/*
 * Carries a run of independent samples from its start, fresh or resumed, through the warm-up to
 * the sampling, and writes its checkpoint and record. run calls begin first, which settles the
 * seed, the chains and their shares; the warm-up verdict then gives the spacing that take_samples
 * works with. progress_ holds the counts of the whole run and chains_ those of each chain, and
 * save joins the two into one checkpoint. record_ is filled in along the way and written when the
 * run ends through finish. An object serves one run, since begin appends to record_.
 */
#include "run/independent/independent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/checkpoint.h"
#include "formats/files.h"
#include "run/independent/independent_run.h"
#include "measures/measures.h"
#include "run/dag_starts.h"
#include "run/stale_files.h"
#include "run/services/stop.h"

// Takes console_ itself, so a caller must not hold it: a std::mutex cannot be locked twice by one
// thread. The progress line is erased under the same lock, so the message does not land in the
// middle of it.
void independent_run::report_file(const file_result& r, const std::string& name) {
  const std::lock_guard<std::mutex> lock(console_);
  if (line_) line_->erase_locked();
  err_ << file_problem(r, name) << std::endl;
}

// The progress line, on a terminal unless --quiet: drawn while the chains
// walk, and taken down before the run's own lines.
void independent_run::show_progress(bool on) {
  if (!on) {
    line_.reset();
    return;
  }
  // A second call while the line is up leaves it as it is.
  if (!rq_.progress_line || line_) return;
  line_.emplace(err_, console_, [this] {
    return independent_progress_text(meter_, meters_, rq_.samples, began_);
  });
}

// The chains, fresh or from the checkpoint; 0, or the status to end with.
int independent_run::begin() {
  // The seed may still change below, to the checkpoint's or the record's, so later steps read it
  // from resolved_ and not from rq_.
  resolved_ = rq_;
  std::optional<independent_checkpoint_read> c;
  // With a checkpoint the run goes on from it; with only a record it begins again or is refused;
  // with neither, a resume is simply a fresh run.
  if (rq_.resume && file_exists(checkpoint_name_)) {
    c = read_independent_checkpoint(checkpoint_name_, key_);
    if (!c->error.empty()) {
      err_ << "ombrel: bad checkpoint " << checkpoint_name_ << ": " << c->error << std::endl;
      return 2;
    }
    // This has to come before the chains are built, as they take their seed from resolved_.
    resolved_.seed = c->seed;
    // What a kill left half written: samples, the checkpoint, the record.
    const std::string samples = sample_names_start(rq_.path, rq_.n_vars);
    remove_stale_temporaries(
        rq_.path,
        [&](std::string_view name) {
          return name == checkpoint_name_ || name == record_name_ ||
                 (name.starts_with(samples) && name.ends_with(".rNet"));
        },
        out_);
  } else if (rq_.resume && file_exists(record_name_)) {
    // A run that failed writing before any checkpoint of it fit kept
    // nothing that can be checked: once there is room it begins again,
    // with its seed, and writes what a run never stopped writes. So does
    // one killed while sampling after that: its record still says so.
    const independent_record_end end = read_independent_record_end(record_name_);
    const bool sampling = end.status == "sampling";
    // The record must describe the same run: equal nodes, samples and chains, and an equal seed
    // where one was given. c stays empty here, so the chains below are built fresh.
    if (end.error.empty() && (end.status == "file error" || sampling) && end.n == rq_.n_vars &&
        end.samples == rq_.samples && end.chains == rq_.chains &&
        (!rq_.seed_given || end.seed == rq_.seed)) {
      resolved_.seed = end.seed;
      out_ << "Resuming: " << record_name_
           << (sampling ? " says the run was sampling when it ended, " : " says the run failed writing ")
           << "before " << checkpoint_name_ << " fit: beginning again" << std::endl;
    } else {
      err_ << "ombrel: nothing to resume: " << record_name_ << " is there and "
           << checkpoint_name_ << " is not, so the run ended; a new run needs another path"
           << std::endl;
      return 2;
    }
  }
  out_ << "Seed: " << resolved_.seed << std::endl;
  if (rq_.replicas.on()) {
    out_ << "Replicas: " << rq_.replicas.weights.size() << " copies, exchanges every "
         << rq_.replicas.swap_every << " iterations" << std::endl;
  }
  chains_.resize(rq_.chains);
  // Each chain is given a pointer into this vector further down, so it gets its full size now and
  // must not be resized afterwards.
  meters_ = std::vector<chain_progress>(rq_.chains);
  for (std::uint32_t k = 0; k < rq_.chains; ++k) {
    if (!c) {
      // On many nodes the starts take a while: a limit or a signal stops
      // them, and with nothing walked there is nothing to keep.
      halt h = halt::none;
      // The callback leaves its reason in h, so that the message and the exit status below can
      // tell a signal from a limit.
      chains_[k].walker = fresh_independent_chain(resolved_, k, copy_threads_, [&] {
        h = lim_.reached(0);
        return h == halt::none;
      });
      if (!chains_[k].walker) {
        err_ << "ombrel: the random-DAG starts were not finished (" << halt_status(h, stop_signal())
             << "); nothing walked, nothing written" << std::endl;
        return h == halt::signal ? 128 + stop_signal() : limit_status;
      }
      continue;
    }
    // The chains' parts are moved out one by one here, before the rest of the progress is moved
    // into progress_ below.
    chains_[k].at = std::move(c->progress.chains[k]);
    std::string error;
    chains_[k].walker = resumed_independent_chain(resolved_, k, copy_threads_,
                                                  chains_[k].at.walk, chains_[k].at.done, error);
    if (!chains_[k].walker) {
      err_ << "ombrel: bad checkpoint " << checkpoint_name_ << ": chain " << k << "'s walk: "
           << error << std::endl;
      return 2;
    }
    // The walker now carries the walk; save asks it for a new text, so the old one need not be
    // held in memory.
    chains_[k].at.walk.clear();
  }
  for (std::uint32_t k = 0; k < rq_.chains; ++k) {
    chains_[k].meter = &meters_[k];
    // A resumed chain's meter starts from the iterations already done, not from zero.
    meters_[k].iterations.store(chains_[k].at.done, std::memory_order_relaxed);
  }
  if (c) {
    progress_ = std::move(c->progress);
    // Emptied because chains_ holds these from now on; a second copy here would go stale as the
    // chains walk.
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
  record_.version = OMBREL_VERSION;
  record_.command = rq_.command;
  record_.seed_drawn = !rq_.seed_given;
  record_.threads = threads_;
  record_.sample_format = rq_.digraph6 ? "digraph6" : "rnet";
  record_.max_iterations = rq_.max_iterations;
  record_.max_seconds = rq_.max_seconds;
  record_.resume = rq_.resume;
  record_.ladder = rq_.replicas.weights;
  record_.swap_every = rq_.replicas.swap_every;
  record_.n = rq_.n_vars;
  record_.samples = rq_.samples;
  record_.chains = rq_.chains;
  record_.seed = resolved_.seed;
  record_.method = rq_.replicas.on() ? "replica exchange" : "plain walk";
  // A plain walk has no weights, yet counts as one copy.
  record_.copies = std::max<std::size_t>(1, rq_.replicas.weights.size());
  record_.limits = rq_.limits;
  for (std::uint32_t k = 0; k < rq_.chains; ++k) {
    record_.start_densities.push_back(independent_start_density(rq_.limits, k));
    record_.start_sides.emplace_back(start_side_name(independent_start_side(rq_.limits, k)));
  }
  // The N samples, shared among the chains: the first N mod K take one more.
  share_.assign(rq_.chains, rq_.samples / rq_.chains);
  // For 10 samples on 4 chains each share is 2 and more is 2, giving 3, 3, 2, 2. So share_[0] is
  // never smaller than another chain's share.
  const auto more = static_cast<std::size_t>(rq_.samples % rq_.chains);
  for (std::size_t k = 0; k < more; ++k) ++share_[k];
  return 0;
}

// Where the run stands, written whole under the checkpoint's name: every
// trace row it counts reaches its file first.
void independent_run::save() {
  // The chains are read without a lock here, so they must stand still during this call.
  std::vector<independent_chain_progress> at;
  for (const chain_state& c : chains_) {
    at.push_back(c.at);
    at.back().walk = c.walker->checkpoint_text();
  }
  save(progress_, std::move(at));
  // Set after the other save, which has just moved last_checkpoint_ to the present.
  lim_.checkpoint_due = last_checkpoint_ + paused_checkpoint_interval;
}

// Both arguments are taken by value: the elapsed time and the chains are filled into the copy, and
// progress_ stays as it was.
void independent_run::save(independent_progress p, std::vector<independent_chain_progress> chains) {
  for (auto& f : files_) {
    if (f) f->sync();
  }
  // Time spent before a resume is added, so elapsed covers the run over all its sittings.
  p.elapsed = elapsed_before_ + std::chrono::duration<double>(steady::now() - began_).count();
  p.chains = std::move(chains);
  if (const file_result r = write_checkpoint_file(
          checkpoint_name_, [&] { return independent_checkpoint_text(key_, resolved_.seed, p); });
      !r.ok()) {
    report_file(r, checkpoint_name_);
    failed_ = true;
  }
  // Moved on after a failed write too, so the next one is timed from this attempt; failed_ carries
  // the failure.
  last_checkpoint_ = steady::now();
}

bool independent_run::write_record() {
  record_.seconds =
      elapsed_before_ + std::chrono::duration<double>(steady::now() - began_).count();
  // Cleared first, so that writing the record again does not append a second set of counts.
  record_.written.clear();
  for (const chain_state& c : chains_) record_.written.push_back(c.at.written);
  const file_result r = write_whole_file(record_name_, independent_record_json(record_));
  if (!r.ok()) report_file(r, record_name_);
  return r.ok();
}

int independent_run::finish(int status) {
  // A failed record turns only a status of 0 into 1; a status that already tells of a stop or an
  // error is kept.
  if (!write_record() && status == 0) status = 1;
  out_ << "Record: " << record_name_ << std::endl;
  return status;
}

// The end of a run that a limit or a signal stopped: its checkpoint is
// written, and the user told how to go on.
int independent_run::stopped(halt h) {
  err_ << "ombrel: to go on (with a higher limit where one stopped it), run in the same folder:\n"
       << rq_.resume_command << std::endl;
  // A signal gives 128 plus its number, as shells do: SIGINT, 2, ends with 130 and SIGTERM, 15,
  // with 143.
  return finish(h == halt::signal ? 128 + stop_signal() : limit_status);
}
int independent_run::run() {
  if (const int status = begin(); status != 0) return status;
  out_ << "Method: " << record_.method;
  if (rq_.replicas.on()) out_ << " (" << record_.copies << " copies per chain)";
  out_ << ", " << rq_.chains << " chains from "
       << (rq_.limits.plain() ? "random-DAG starts" : "random-DAG and random undirected starts")
       << std::endl;

  window_verdict verdict;
  const bool resumed_sampling = progress_.sampling;
  halt warmed = halt::none;
  if (progress_.sampling) {
    record_.warm_up_iterations = progress_.warm_up_iterations;
    // The checkpointed draws are judged again, which brings back the lag that the spacing is
    // computed from.
    verdict = judge_draws(warm_draws(chains_), progress_.gap, threads_, record_);
  } else {
    show_progress(true);
    warmed = warm_up(verdict);
    // Taken down before the messages below are printed.
    show_progress(false);
  }
  if (const halt h = warmed; h != halt::none) {
    record_.status = halt_status(h, stop_signal());
    err_ << "ombrel: " << record_.status << " reached during the warm-up, after "
         << record_.warm_up_iterations << " iterations per chain: the chains do not agree yet"
         << " (R-hat and ESS of the last window in " << record_name_ << "); nothing sampled"
         << std::endl;
    return stopped(h);
  }
  record_.warmed_up = true;
  const auto gap = static_cast<double>(progress_.gap);
  // The lag counts draws, so it is multiplied by the gap to give iterations: a lag of 3 at a gap
  // of 2500 is 7500. The cast drops any fraction.
  record_.spacing = static_cast<std::int64_t>(spacing_for(verdict.lag * gap, gap));
  // Leaves without finish, so no record is written on this path.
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
    // Ends through finish and not stopped, so no command to go on is printed.
    return finish(limit_status);
  }
  return take_samples();
}


std::int64_t first_record_interval(std::int32_t n) {
  // The floor of 16 holds up to 8 nodes, where 64 / 4 is 16; 100 nodes give 2500. The cast comes
  // before the product because 50000 squared no longer fits in 32 bits.
  return std::max<std::int64_t>(16, static_cast<std::int64_t>(n) * n / 4);
}

int sample_independent(const independent_request& request, std::ostream& out, std::ostream& err) {
  independent_run run(request, out, err);
  return run.run();
}
