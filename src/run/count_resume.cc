/*
 * Carries a count between its live state (walks, warm-up and samples) and the count_progress a
 * checkpoint is made of. count_progress_of and restore_count mirror each other, so a field saved
 * by one has to be put back by the other, and both describe the walks by the same walk_job. Each
 * chain is stored as a replica checkpoint text of its own, tied to the count by its number of
 * rounds. count_saver takes such a snapshot when one is due and writes it whole.
 */
#include "run/count_resume.h"

#include <ostream>
#include <utility>

#include "formats/checkpoint_lines.h"
#include "formats/files.h"
#include "formats/held_walk.h"
#include "formats/replica_checkpoint.h"
#include "job/sampling_job.h"

namespace {

// The job a chain's walk records: rounds of at most count_round_bound
// iterations of every copy, as one-round "samples" could never count, so
// that its iterations are its rounds times the bound and every round's
// exchanges fall on them (the replica checkpoint checks the pairs and the
// counts against the iterations).
sampling_job walk_job(const count_request& rq, const std::vector<double>& weights,
                      std::uint32_t seed) {
  replica_ladder ladder;
  ladder.weights = weights;
  ladder.swap_every = count_round_bound;
  return held_walk_job(rq.n_vars, rq.path, seed, rq.chains, ladder, walk_limits{});
}

// Every chain's blocks, as the checkpoint holds them, and back.
std::vector<std::vector<count_stretch>> stretches_of(
    const std::vector<std::vector<count_block>>& blocks) {
  std::vector<std::vector<count_stretch>> out;
  for (const auto& chain : blocks) {
    // A chain without blocks still gets its empty entry, so that index k stays chain k.
    out.emplace_back();
    for (const count_block& b : chain) out.back().push_back(stretch_of(b));
  }
  return out;
}

std::vector<std::vector<count_block>> blocks_of(std::vector<std::vector<count_stretch>> stretches) {
  std::vector<std::vector<count_block>> out;
  for (auto& chain : stretches) {
    out.emplace_back();
    for (count_stretch& s : chain) out.back().push_back(block_of(std::move(s)));
  }
  return out;
}

}  // namespace

count_stretch stretch_of(const count_block& b) {
  // The order of these sums is the checkpoint's layout: block_of reads them back by index.
  return {b.edges, {b.draws, b.dag_models, b.undirected}};
}

count_block block_of(count_stretch s) {
  count_block b;
  b.edges = std::move(s.edges);
  // at() throws on a stretch with too few sums instead of reading past its end.
  b.draws = s.sums.at(0);
  b.dag_models = s.sums.at(1);
  b.undirected = s.sums.at(2);
  return b;
}

count_key count_checkpoint_key(const count_request& rq, const std::vector<double>& weights) {
  count_key key;
  key.n_vars = rq.n_vars;
  key.chains = rq.chains;
  // Without a given seed the key names none, and count_classes takes the one the checkpoint holds.
  if (rq.seed_given) key.seed = rq.seed;
  key.weights = weights;
  key.swap_every = count_swap_every;
  key.sums = count_block_sums;
  key.most_multiple = max_multiple;
  key.most_walk_bytes = checkpoint_lines::checkpoint_size_limit(walk_job(rq, weights, 0));
  return key;
}

count_progress count_progress_of(const count_request& rq, const count_walks& w,
                                 const count_warm_up& warm, const count_samples* samples,
                                 double elapsed) {
  count_progress p;
  p.sampling = samples != nullptr;
  p.rounds = w.rounds;
  p.turns_from = w.turns_from;
  p.multiples = w.multiples;
  p.elapsed = elapsed;
  p.warm = warm;
  // The series is kept only while warming up: a count saved while sampling has settled and skips
  // the warm-up when resumed.
  if (samples == nullptr) {
    p.series = warm.series;
  } else {
    p.block_rounds = samples->block_rounds;
    p.in_block = samples->in_block;
    p.sample_rounds = samples->rounds;
    p.pilot_rounds = samples->pilot_rounds;
    p.planned_rounds = samples->planned_rounds;
    p.blocks = stretches_of(samples->blocks);
    p.pilot = stretches_of(samples->pilot);
    // In the pilot: no pilot's blocks, but a chain for each all the same.
    p.pilot.resize(p.blocks.size());
  }
  const std::vector<double>& weights = w.chains.front().weights;
  const sampling_job job = walk_job(rq, weights, rq.seed);
  // Copies may walk rounds of different lengths, so this is a nominal position and not the
  // iterations truly walked: after 5 rounds each chain stands at 5 * count_round_bound.
  // restore_count checks against the same product.
  const std::int64_t walked = w.rounds * count_round_bound;
  for (std::size_t k = 0; k < w.chains.size(); ++k) {
    const auto& set = w.chains[k];
    // Pointers in the order of the copies, so that no graph is copied for the text.
    std::vector<const bit_graph*> graphs;
    for (const auto& e : set.engines) graphs.push_back(&e->graph);
    p.walks.push_back(replica_checkpoint_text(job, static_cast<std::uint32_t>(k),
                                              replica_position{held_walk_position(walked), 0},
                                              set.state, graphs));
  }
  return p;
}

std::string restore_count(const count_request& rq, count_progress p, count_walks& w,
                          count_warm_up& warm, count_samples& samples) {
  const std::vector<double> weights = w.chains.front().weights;
  const sampling_job job = walk_job(rq, weights, rq.seed);
  // p.walks must hold a walk for each chain of w. An error at chain k leaves the chains before it
  // already replaced, so the caller has to give the count up, as count_classes does.
  for (std::size_t k = 0; k < w.chains.size(); ++k) {
    const auto chain = static_cast<std::uint32_t>(k);
    replica_checkpoint_read c = read_replica_checkpoint_text(std::move(p.walks[k]), job, chain);
    const std::string what = "chain " + std::to_string(k) + "'s walk: ";
    if (!c.error.empty()) return what + c.error;
    const std::int64_t walked = held_walk_iterations(c.at);
    // A walk can be sound by itself and still belong to another moment of the count. With p.rounds
    // at 7, only a walk standing at 7 * count_round_bound is taken.
    if (walked != p.rounds * count_round_bound) {
      return what + "it stands " + std::to_string(walked) + " iterations in, the count " +
             std::to_string(p.rounds) + " rounds of " + std::to_string(count_round_bound);
    }
    // The chain is made anew around the saved graphs first and given its saved state after: the
    // other way round, the new chain would overwrite that state.
    w.chains[k] = make_count_chain(weights, rq.seed, chain, [&c](std::size_t copy) {
      return packed_engine(std::move(c.graphs[copy]));
    });
    w.chains[k].state = std::move(c.state);
  }
  w.rounds = p.rounds;
  w.turns_from = p.turns_from;
  w.multiples = std::move(p.multiples);
  // Assigned through the base, so that only the position is replaced here; the series and the
  // settled flag follow from their own fields.
  static_cast<count_warm_position&>(warm) = std::move(p.warm);
  warm.series = std::move(p.series);
  warm.settled = p.sampling;
  if (p.sampling) {
    samples.block_rounds = p.block_rounds;
    samples.in_block = p.in_block;
    samples.rounds = p.sample_rounds;
    samples.pilot_rounds = p.pilot_rounds;
    samples.planned_rounds = p.planned_rounds;
    samples.blocks = blocks_of(std::move(p.blocks));
    // While sampling, count_progress_of saves an entry per chain even when there was no pilot;
    // with no pilot rounds those empty entries become no pilot at all.
    samples.pilot = p.pilot_rounds > 0 ? blocks_of(std::move(p.pilot))
                                       : std::vector<std::vector<count_block>>{};
  }
  return {};
}

void count_saver::save(const count_warm_up& warm, const count_samples* samples,
                       std::ostream& err) {
  const double elapsed = elapsed_before + seconds_since(start);
  const count_progress p = count_progress_of(rq, w, warm, samples, elapsed);
  if (const file_result f = write_whole_file(name, count_checkpoint_text(key, rq.seed, p));
      !f.ok()) {
    err << file_problem(f, name) << std::endl;
    failed = true;
  }
  // Moves on after a failed write too, so a full disk is tried again at the next due time and not
  // at every round.
  last = std::chrono::steady_clock::now();
  saved_sampling = samples != nullptr;
}

void count_saver::save_if_due(const count_warm_up& warm, const count_samples* samples,
                              std::ostream& err) {
  // The first sampling round after a warm-up checkpoint gives true != false and saves at once,
  // however recent that checkpoint is.
  if (std::chrono::steady_clock::now() - last >= count_checkpoint_every ||
      (samples != nullptr) != saved_sampling) {
    save(warm, samples, err);
  }
}
