#include "run/sampling.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "formats/chain_checkpoint.h"
#include "formats/files.h"
#include "formats/trace.h"
#include "run/chain_threads.h"
#include "run/chain_walks.h"
#include "cli/console/console.h"
#include "cli/console/progress.h"
#include "run/services/stop.h"

namespace {

// Runs chain first_chain + index of `job` from its start or, as `from`
// says, from its checkpoint. Returns true when one of its files failed.
bool sample_chain(const sampling_job& job, std::uint32_t index, const chain_start& from,
                  run_console& console, std::chrono::steady_clock::time_point start,
                  chain_progress& progress) {
  const std::optional<std::uint32_t> named = job.file_chain(index);
  const chain_names files = chain_names_for(job.path, job.n_vars, job.n_its, named);
  chain_checkpoint checkpoint;
  if (from.from_checkpoint) {
    checkpoint = read_chain_checkpoint(files.checkpoint, job, named);
    // Checked before the run began; only a change since then fails here.
    if (!checkpoint.error.empty()) {
      throw std::runtime_error(files.checkpoint + ": " + checkpoint.error);
    }
  }
  const chain_role role{job,   index, files, named, from.from_checkpoint, from.trace_bytes,
                        start};
  return job.replicas.on()
             ? walk_replica_chain(role, checkpoint.replica, copy_threads(job), console, progress)
             : walk_plain_chain(role, checkpoint.plain, console, progress);
}

}  // namespace

unsigned threads_to_run(const sampling_job& job) {
  return share_threads(job.threads, job.chains).chains;
}

unsigned copy_threads(const sampling_job& job) {
  return share_threads(job.threads, job.chains).copies;
}

int sample_chains(const sampling_job& job, const std::vector<chain_start>& starts,
                  std::ostream& out, std::ostream& err,
                  std::chrono::steady_clock::time_point start,
                  std::vector<chain_outcome>& outcomes) {
  outcomes.assign(job.chains, chain_outcome{});
  for (std::uint32_t index = 0; index < job.chains; ++index) {
    outcomes[index].chain = job.first_chain + index;
  }
  run_console shared(job.chains, out, err);
  std::vector<chain_progress> progress(job.chains);
  std::optional<progress_line> line;
  if (job.progress_line) {
    line.emplace(err, shared.lock(), progress, job.n_samples, job.n_its, start);
    shared.show_progress(&*line);
  }
  std::atomic<bool> failed{false};
  // Each thread takes the next chain not yet begun and runs it to the end.
  const auto work = [&](std::size_t k) {
    // A chain not begun when a stop is asked for starts afresh when resumed.
    if (shared.stopped() || stop_signal() != 0) return;
    const auto index = static_cast<std::uint32_t>(k);
    try {
      const chain_start from = index < starts.size() ? starts[index] : chain_start{};
      chain_outcome& outcome = outcomes[index];
      if (from.complete) {
        // Its files are written: it counts as done, for the console too.
        progress[index].publish(job.n_samples, std::int64_t{job.n_samples} * job.n_its, 0, 0);
        shared.hundred_written(index, job.n_samples);
        outcome.state = "complete before this run";
        outcome.samples = job.n_samples;
        return;
      }
      const bool chain_failed = sample_chain(job, index, from, shared, start, progress[index]);
      if (chain_failed) failed = true;
      const chain_progress& p = progress[index];
      outcome.samples = p.samples.load(std::memory_order_relaxed);
      outcome.iterations = p.iterations.load(std::memory_order_relaxed);
      outcome.accepted = p.accepted.load(std::memory_order_relaxed);
      outcome.seconds = p.seconds.load(std::memory_order_relaxed);
      if (const std::int64_t trips = p.round_trips.load(std::memory_order_relaxed);
          trips >= 0) {
        outcome.round_trips = trips;
      }
      const bool walked = outcome.samples == job.n_samples;
      // Complete once its summary is written, which only a chain whose
      // files are whole writes.
      std::error_code ec;
      const bool summed = std::filesystem::exists(
          chain_names_for(job.path, job.n_vars, job.n_its, job.file_chain(index)).summary, ec);
      outcome.state = walked ? (!chain_failed ? "complete"
                                : summed      ? "complete, a file failed"
                                              : "not complete, a file failed")
                             : shared.stopped() ? "stopped by another chain's error"
                                                : "stopped by a signal";
    } catch (...) {
      outcomes[index].state = "stopped by an error";
      shared.stop_with(std::current_exception());
    }
  };
  for_each_on_threads(job.chains, threads_to_run(job), work);
  shared.show_progress(nullptr);
  line.reset();
  shared.rethrow_if_stopped();
  if (shared.any_stopped_by_signal()) return 128 + stop_signal();
  return failed ? 1 : 0;
}
