/*
 * Sets up one chain of coupled copies, from a checkpoint or from one start graph per copy, and
 * runs it to its end on the engine the job's verify flag selects.
 */
#include "run/chain_walks.h"
#include "run/replica_walker.h"
#include "run/walk_start.h"
#include "sampler/tempering/replica_set.h"

namespace {

template <walk_engine Engine>
bool walk(const chain_role& role, replica_checkpoint_read& c, unsigned copy_threads,
          chain_reports& reports, chain_progress& progress) {
  const sampling_job& job = role.job;
  const std::uint32_t chain = job.first_chain + role.index;
  // Each copy begins from its checkpoint's graph, or from its own start.
  std::vector<bit_graph> starts;
  // Does nothing for a resumed chain, which leaves starts empty. A stop while any copy's start is
  // being made gives up the whole chain, without counting as a failure.
  for (std::size_t k = 0; !role.resumed && k < job.replicas.weights.size(); ++k) {
    std::optional<bit_graph> g = first_graph(job, chain, static_cast<std::uint32_t>(k));
    if (!g) {
      reports.stopped_before_start(role.named);
      return false;
    }
    starts.push_back(std::move(*g));
  }
  auto set = make_replica_set<Engine>(
      job.replicas.weights, job.limits, job.seed, chain, [&](std::size_t k) {
        return engine_from<Engine>(std::move(role.resumed ? c.graphs[k] : starts[k]));
      });
  walk_position at;
  if (role.resumed) {
    // Replaces the fresh state the set was built with, so the walk goes on from the saved one; the
    // graphs were already moved into the engines above.
    set.state = std::move(c.state);
    at = static_cast<const walk_position&>(c.at);
  }
  replica_walker<Engine> w(set, job, role.named, iterations_at(job, at),
                           role.resumed ? c.at.since_round : 0, copy_threads,
                           role.files.exchange);
  const bool failed = run_chain_to_end(w, role, at, reports, progress);
  // Read from the set after the walk, since the walker works on this same set.
  progress.round_trips.store(set.state.labels.round_trips, std::memory_order_relaxed);
  return failed;
}

}  // namespace

bool walk_replica_chain(const chain_role& role, replica_checkpoint_read& checkpoint,
                        unsigned copy_threads, chain_reports& reports, chain_progress& progress) {
  return role.job.verify
             ? walk<verified_engine>(role, checkpoint, copy_threads, reports, progress)
             : walk<packed_engine>(role, checkpoint, copy_threads, reports, progress);
}
