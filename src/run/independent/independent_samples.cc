#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "formats/checkpoint.h"
#include "formats/digraph6.h"
#include "formats/files.h"
#include "measures/measures.h"
#include "run/independent/independent_kept.h"
#include "run/independent/independent_run.h"
#include "run/services/foreign_runs.h"
#include "run/services/stop.h"
#include "sampler/parallel.h"

// Chain k's samples up to the `upto`th (at most its share), the spacing
// apart: its sample files, its trace rows, and their measures.
halt independent_run::advance_samples(std::size_t k, std::int64_t upto) {
  chain_state& c = chains_[k];
  chain_files& files = *files_[k];
  while (c.at.written < std::min(upto, share_[k]) && !failed_) {
    if (const halt h = walk_for(c, record_.spacing - c.at.into, lim_); h != halt::none) return h;
    const bit_graph& g = c.walker->graph();
    const std::int64_t s = c.at.written + 1;
    if (const file_result r = files.add_sample(s, g); !r.ok()) {
      failed_ = true;
      report_file(r, files.names().sample(s));
      return halt::none;
    }
    const graph_measures m = measure(g);
    // The trace counts from the end of the warm-up (the record says how long
    // it was), so that sample s stands at s times the spacing, as in the
    // trace of a run with that n_its.
    files.add_row(s, c.at.done - progress_.warm_up_iterations,
                  c.walker->accepted() - c.at.warm_accepted, m);
    c.at.kept.push_back(row_of(m));
    c.at.written = s;
    c.at.into = 0;
    meter_.written.fetch_add(1, std::memory_order_relaxed);
    meter_.left_iterations.fetch_sub(record_.spacing, std::memory_order_relaxed);
  }
  return halt::none;
}

// Every chain's trace and, with digraph6, its samples' file: afresh, or
// those of a resumed run cut to what its checkpoint counts. False when one
// failed to open.
bool independent_run::open_files() {
  const auto its = static_cast<std::int32_t>(record_.spacing);
  files_.resize(chains_.size());
  for (std::size_t k = 0; k < chains_.size(); ++k) {
    const chain_file_plan plan{
        chain_names_for(rq_.path, rq_.n_vars, its, static_cast<std::uint32_t>(k)), rq_.n_vars,
        true, true, rq_.digraph6};
    bool opened = true;
    const std::int64_t written = chains_[k].at.written;
    files_[k].emplace(plan, written > 0, written, k < trace_keep_.size() ? trace_keep_[k] : 0,
                      [&](const file_result& r, const std::string& name) {
                        if (r.ok() || !opened) return;
                        report_file(r, name);
                        failed_ = true;
                        opened = false;
                      });
    if (!opened) return false;
  }
  return true;
}

halt independent_run::draw_samples() {
  if (!open_files()) return halt::none;
  meter_.sampling.store(true, std::memory_order_relaxed);
  // The iterations chain k has left to walk.
  const auto left = [&](std::size_t k) {
    const chain_state& c = chains_[k];
    return (share_[k] - c.at.written) * record_.spacing - c.at.into;
  };
  std::int64_t written = 0;
  std::int64_t all_left = 0;
  for (std::size_t k = 0; k < chains_.size(); ++k) {
    written += chains_[k].at.written;
    all_left += left(k);
  }
  meter_.written.store(written, std::memory_order_relaxed);
  meter_.left_iterations.store(all_left, std::memory_order_relaxed);
  show_progress(true);
  halt h = halt::pause;
  while (h == halt::pause) {
    // A turn is one sample: with more chains than threads they take turns.
    // Once a file failed, no chain has anything left.
    h = for_chains_in_turns(
        chains_.size(), threads_,
        [&](std::size_t k) { return failed_ ? std::int64_t{0} : left(k); },
        [&](std::size_t k) { return advance_samples(k, chains_[k].at.written + 1); });
    if (h != halt::none) save();
  }
  show_progress(false);
  for (std::optional<chain_files>& f : files_) {
    f->finish([&](const file_result& r, const std::string& name) {
      if (r.ok()) return;
      report_file(r, name);
      failed_ = true;
    });
  }
  return h;
}

// A resumed run's traces hold the rows its checkpoint counts, and its
// samples are there, each the one the checkpoint holds the measures of:
// else it is refused before anything is written.
bool independent_run::traces_fit() {
  trace_keep_.assign(chains_.size(), 0);
  for (std::size_t k = 0; k < chains_.size(); ++k) {
    kept_chain_files files;
    files.path = rq_.path;
    files.n_vars = rq_.n_vars;
    files.spacing = static_cast<std::int32_t>(record_.spacing);
    files.chain = static_cast<std::uint32_t>(k);
    files.digraph6 = rq_.digraph6;
    files.limits = rq_.limits;
    const kept_check check = check_kept_files(files, chains_[k].at.kept);
    if (!check.error.empty()) {
      err_ << "ombrel: " << check.error << "; nothing resumed" << std::endl;
      return false;
    }
    trace_keep_[k] = check.trace_bytes;
  }
  return true;
}

// The samples, once the warm-up has set the spacing: the names they take,
// the walk to each, the figures and the verdict on them, and the run's end.
int independent_run::take_samples() {
  const window_rule rule;
  // The names at this spacing are those of a plain run's chains of that
  // n_its: ours for as long as the samples are written, and left alone
  // when a plain run wrote them.
  run_lock::taken names = run_lock::take(
      lock_file_name(rq_.path, rq_.n_vars, static_cast<std::int32_t>(record_.spacing)), true, 0,
      rq_.chains);
  std::string taken = names.error;
  if (taken.empty()) {
    taken = plain_run_over(rq_.path, rq_.n_vars, static_cast<std::int32_t>(record_.spacing),
                           rq_.chains);
  }
  if (!taken.empty()) {
    err_ << taken << std::endl;
    record_.status = "files held by another run";
    if (!progress_.sampling) save();
    return finish(1);
  }
  sample_names_.emplace(std::move(*names.lock));
  if (!progress_.sampling) {
    progress_.sampling = true;
    progress_.warm_up_iterations = record_.warm_up_iterations;
    for (chain_state& c : chains_) {
      c.at.warm_accepted = c.walker->accepted();
      c.at.into = 0;
    }
    save();
  }
  // Written now as well: a plain run of this n_its must find the spacing
  // even when this run is killed before it ends.
  record_.status = "sampling";
  if (!write_record()) failed_ = true;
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
  std::vector<chain_draws> kept = window_of(chains_, 0, true);
  for (chain_draws& q : kept) {
    for (auto& chain : q) chain.resize(common);
  }
  if (common >= 4) {
    window_rule none = rule;
    none.min_draws = 0;
    record_.kept =
        summaries(judge_window(kept, none, lend_threads(0)), static_cast<double>(record_.spacing));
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
  // The one verdict on the kept samples: printed, recorded, and the exit
  // status when they fail it.
  record_.verdict = kept_samples_verdict(kept, record_.spacing, written);
  out_ << "Verdict: " << record_.verdict.text << std::endl;
  // Every sample is written: the run needs its checkpoint no more.
  if (!failed_) std::remove(checkpoint_name_.c_str());
  int status = finish(failed_ ? 1 : 0);
  if (status == 0) {
    std::int64_t iterations = 0;
    std::int64_t accepted = 0;
    for (const chain_state& c : chains_) {
      iterations += c.at.done;
      accepted += c.walker->accepted();
    }
    out_ << independent_done_line(
                written, rq_.chains, record_.seconds,
                iterations > 0 ? static_cast<double>(accepted) / static_cast<double>(iterations)
                               : -1.0,
                rq_.path)
         << std::endl;
    // Family-wise, sound samples fail about 1 run in 100: a failure is news,
    // and scripts should see it. Every sample and the record stay written.
    // Fewer than 4 a chain cannot be judged, so they fail nothing.
    if (common >= 4 && !record_.verdict.good) {
      err_ << "ombrel: " << verdict_failure_text(written) << std::endl;
      status = verdict_status;
    }
  }
  return status;
}
