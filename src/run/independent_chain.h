// One chain of a run of independent samples behind one face: the plain
// walk, or replica exchange whose weight-1 copy is the chain. Each is the
// walker the chain runner uses (plain_walker.h, replica_walker.h), walked
// from the start graphs it is given on the streams `ombrel` gives chain k
// of seed S (chain_streams.h, replica_streams.h); only the files differ.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "graph/packed_graph.h"
#include "job/sampling_job.h"
#include "run/plain_walker.h"
#include "run/replica_walker.h"
#include "sampler/packed_engine.h"
#include "tempering/ladder.h"
#include "tempering/replica_set.h"

class independent_chain {
 public:
  virtual ~independent_chain() = default;
  // `its` further iterations of the chain (of every copy).
  virtual void walk(std::int64_t its) = 0;
  // The graph the chain (its weight-1 copy) holds.
  virtual const bit_graph& graph() const = 0;
  virtual std::int64_t accepted() const = 0;

 protected:
  independent_chain() = default;
  independent_chain(const independent_chain&) = default;
  independent_chain& operator=(const independent_chain&) = default;
};

class plain_independent_chain final : public independent_chain {
 public:
  plain_independent_chain(bit_graph start, const std::mt19937& gen)
      : e_(std::move(start)), w_(e_, job_, std::nullopt, 0, gen) {}
  void walk(std::int64_t its) override { w_.walk(0, its); }
  const bit_graph& graph() const override { return w_.graph(); }
  std::int64_t accepted() const override { return w_.accepted(); }

 private:
  sampling_job job_;  // the plain walk: no bounds, weight 1, no anneal
  packed_engine e_;
  plain_walker<packed_engine> w_;
};

class replica_independent_chain final : public independent_chain {
 public:
  // starts[c]: the graph of copy c; `threads` walk the copies between rounds.
  replica_independent_chain(const replica_ladder& ladder, std::uint32_t seed, std::uint32_t chain,
                       std::vector<bit_graph> starts, unsigned threads)
      : job_(job_of(ladder)),
        set_(make_replica_set<packed_engine>(ladder.weights, walk_limits{}, seed, chain,
                                             [&](std::size_t c) {
                                               return packed_engine(std::move(starts[c]));
                                             })),
        w_(set_, job_, std::nullopt, 0, std::max(1U, threads), std::string()) {}

  void walk(std::int64_t its) override {
    // Rounds of exchanges every swap_every iterations, across calls.
    while (its > 0) its -= w_.walk(0, its);
  }
  const bit_graph& graph() const override { return w_.graph(); }
  std::int64_t accepted() const override { return w_.accepted(); }

 private:
  static sampling_job job_of(const replica_ladder& ladder) {
    sampling_job job;
    job.replicas = ladder;
    return job;
  }

  sampling_job job_;
  replica_set<packed_engine> set_;
  replica_walker<packed_engine> w_;
};
