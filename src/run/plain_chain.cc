/*
 * Sets up one plain chain, either from its checkpoint or from a first graph and a fresh generator,
 * and hands its walker to run_chain_to_end, with the engine chosen by the job's verify flag.
 */
#include "run/chain_walks.h"
#include "run/plain_walker.h"
#include "run/walk_start.h"
#include "sampler/chain_streams.h"

namespace {

template <walk_engine Engine>
bool walk(const chain_role& role, checkpoint_read& c, chain_reports& reports,
          chain_progress& progress) {
  const sampling_job& job = role.job;
  const std::uint32_t chain = job.first_chain + role.index;
  std::optional<bit_graph> g =
      role.resumed ? std::optional<bit_graph>(std::move(c.graph)) : first_graph(job, chain, 0);
  // No graph means the run was stopped before the chain had a start; that is reported but is not a
  // failure, hence false.
  if (!g) {
    reports.stopped_before_start(role.named);
    return false;
  }
  // Declared before the walker, which keeps a reference to it.
  Engine e = engine_from<Engine>(std::move(*g));
  const walk_position at = role.resumed ? static_cast<const walk_position&>(c.at) : walk_position{};
  plain_walker<Engine> w(e, job, role.named, iterations_at(job, at),
                         role.resumed ? c.at.accepted : 0,
                         role.resumed ? c.gen : chain_generator(job.seed, chain));
  return run_chain_to_end(w, role, at, reports, progress);
}

}  // namespace

bool walk_plain_chain(const chain_role& role, checkpoint_read& checkpoint,
                      chain_reports& reports, chain_progress& progress) {
  return role.job.verify ? walk<verified_engine>(role, checkpoint, reports, progress)
                         : walk<packed_engine>(role, checkpoint, reports, progress);
}
