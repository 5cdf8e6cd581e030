// One chain of a run of independent samples behind one face: the plain
// walk, or replica exchange whose weight-1 copy is the chain. Each walks
// from the start graphs it is given, on the streams `ombrel` gives chain k
// of seed S (chain_streams.h, replica_streams.h).
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "graph/packed_graph.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"
#include "tempering/copy_pool.h"
#include "tempering/ladder.h"
#include "tempering/replica_set.h"

class chain_walker {
 public:
  virtual ~chain_walker() = default;
  // `its` further iterations of the chain (of every copy).
  virtual void walk(std::int64_t its) = 0;
  // The graph the chain (its weight-1 copy) holds.
  virtual const bit_graph& graph() const = 0;
  virtual std::int64_t accepted() const = 0;
};

class plain_walker final : public chain_walker {
 public:
  plain_walker(bit_graph start, std::mt19937 gen) : e_(std::move(start)), gen_(gen) {}
  void walk(std::int64_t its) override { run_chain(e_, accepted_, its, gen_); }
  const bit_graph& graph() const override { return e_.graph; }
  std::int64_t accepted() const override { return accepted_; }

 private:
  packed_engine e_;
  std::mt19937 gen_;
  std::int64_t accepted_ = 0;
};

class replica_walker final : public chain_walker {
 public:
  // starts[c]: the graph of copy c; `threads` walk the copies between rounds.
  replica_walker(const replica_ladder& ladder, std::uint32_t seed, std::uint32_t chain,
                 std::vector<bit_graph> starts, unsigned threads)
      : set_(make_replica_set<packed_engine>(ladder.weights, walk_limits{}, seed, chain,
                                             [&](std::size_t c) {
                                               return packed_engine(std::move(starts[c]));
                                             })),
        swap_every_(ladder.swap_every),
        pool_(std::make_unique<copy_pool>(
            std::max(1U, std::min<unsigned>(threads, static_cast<unsigned>(set_.copies()))))) {}

  void walk(std::int64_t its) override {
    const auto for_each_copy = [this](std::size_t count, auto&& f) {
      if (pool_->threads() == 1) {
        for (std::size_t c = 0; c < count; ++c) f(c);
      } else {
        pool_->run(count, std::function<void(std::size_t)>(f));
      }
    };
    // Rounds of exchanges every swap_every iterations, across calls.
    while (its > 0) {
      const std::int64_t block = std::min(its, swap_every_ - since_round_);
      walk_copies(set_, block, for_each_copy);
      its -= block;
      since_round_ += block;
      if (since_round_ == swap_every_) {
        exchange_round(set_);
        since_round_ = 0;
      }
    }
  }
  const bit_graph& graph() const override { return set_.engines[0]->graph; }
  std::int64_t accepted() const override { return set_.accepted[0]; }

 private:
  replica_set<packed_engine> set_;
  std::int64_t swap_every_;
  std::int64_t since_round_ = 0;
  std::unique_ptr<copy_pool> pool_;
};
