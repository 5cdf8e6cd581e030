// The walker of a plain chain: one engine and one generator; under bounds,
// an edge weight or --anneal the rules that keep their counts.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "formats/checkpoint.h"
#include "graph/packed_graph.h"
#include "job/sampling_job.h"
#include "cli/console/chain_reports.h"
#include "run/chain_runner.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"
#include "sampler/verified_engine.h"
#include "sampler/tempering/anneal.h"

inline const bit_graph& graph_of(const packed_engine& e) { return e.graph; }
inline const bit_graph& graph_of(const verified_engine& e) { return e.packed.graph; }

template <walk_engine Engine>
class plain_walker {
 public:
  // The walk of chain `chain` (its number in the files) of `job` on `e`,
  // `iterations` in, from `accepted` moves so far with the generator `gen`.
  plain_walker(Engine& e, const sampling_job& job, std::optional<std::uint32_t> chain,
               std::int64_t iterations, std::int64_t accepted, const std::mt19937& gen)
      : e_(e), job_(job), chain_(chain), iterations_(iterations), accepted_(accepted), gen_(gen) {
    // The plain walk needs no counts and takes no extra draw.
    if (!job.limits.plain() || job.anneal) rules_.emplace(job.limits, e);
  }

  std::int64_t walk(std::int64_t most) {
    if (job_.anneal) {
      rules_->set_edge_weight(anneal_weight(
          iterations_, static_cast<std::int64_t>(job_.n_samples) * job_.n_its));
    }
    if (rules_) {
      run_chain(e_, accepted_, most, gen_, *rules_);
    } else {
      run_chain(e_, accepted_, most, gen_);
    }
    iterations_ += most;
    return most;
  }

  std::int64_t iterations() const { return iterations_; }
  const bit_graph& graph() const { return graph_of(e_); }
  std::int64_t accepted() const { return accepted_; }

  std::string checkpoint_text(const walk_position& at) const {
    return ::checkpoint_text(job_, chain_, chain_position{at, accepted_}, gen_.generator(),
                             graph());
  }

  bool finish(chain_reports& /*reports*/) { return true; }

 private:
  Engine& e_;
  const sampling_job& job_;
  std::optional<std::uint32_t> chain_;
  std::int64_t iterations_;
  std::int64_t accepted_;
  walk_stream gen_;  // the generator's draws, kept as a twister between walks
  std::optional<limited_rules> rules_;
};
