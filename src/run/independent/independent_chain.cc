#include "run/independent/independent_chain.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "formats/checkpoint.h"
#include "formats/checkpoint_lines.h"
#include "formats/held_walk.h"
#include "formats/replica_checkpoint.h"
#include "job/sampling_job.h"
#include "run/dag_starts.h"
#include "run/plain_walker.h"
#include "run/replica_walker.h"
#include "sampler/chain_streams.h"
#include "sampler/packed_engine.h"
#include "sampler/tempering/replica_set.h"

namespace {

// The arguments each chain's walk is held under in the run's checkpoint.
sampling_job walk_job(const independent_request& request) {
  return held_walk_job(request.n_vars, request.path, request.seed, request.chains,
                       request.replicas, request.limits);
}

// A plain walk's parts: its job, its engine and its walker.
struct plain_parts {
  plain_parts(const independent_request& request, std::uint32_t k, bit_graph start,
              std::int64_t iterations, std::int64_t accepted, const std::mt19937& gen)
      : job(walk_job(request)), e(std::move(start)), w(e, job, k, iterations, accepted, gen) {}
  sampling_job job;
  packed_engine e;
  plain_walker<packed_engine> w;
};

// Replica exchange's: its job, its copies and its walker; starts[c] the
// graph of copy c, `state`, when given, the copies' counts and streams,
// `iterations` in and `since_round` after the last round; `threads` walk
// the copies between rounds.
struct replica_parts {
  replica_parts(const independent_request& request, std::uint32_t k,
                std::vector<bit_graph> starts, std::optional<replica_state> state,
                std::int64_t iterations, std::int64_t since_round, unsigned threads)
      : job(walk_job(request)),
        set(make_replica_set<packed_engine>(
            job.replicas.weights, job.limits, job.seed, k,
            [&](std::size_t c) { return packed_engine(std::move(starts[c])); })),
        w(set, job, k, iterations, since_round, std::max(1U, threads), std::string()) {
    if (state) set.state = std::move(*state);
  }
  sampling_job job;
  replica_set<packed_engine> set;
  replica_walker<packed_engine> w;
};

// The chain face of either: the walker's own walk, graph and checkpoint.
template <class Parts>
class chain_of final : public independent_chain {
 public:
  template <class... Args>
  explicit chain_of(Args&&... args) : p_(std::forward<Args>(args)...) {}

  void walk(std::int64_t its) override {
    // A replica walker stops at each round of exchanges, across calls.
    while (its > 0) its -= p_.w.walk(its);
  }
  std::int64_t iterations() const override { return p_.w.iterations(); }
  const bit_graph& graph() const override { return p_.w.graph(); }
  std::int64_t accepted() const override { return p_.w.accepted(); }
  std::string checkpoint_text() const override {
    return p_.w.checkpoint_text(held_walk_position(p_.w.iterations()));
  }

 private:
  Parts p_;
};

// What is wrong with a chain's walk read with `error`, standing at `at`
// when the run says `done` iterations: "" when nothing is.
std::string walk_problem(const std::string& error, const walk_position& at, std::int64_t done) {
  if (!error.empty()) return error;
  const std::int64_t walked = held_walk_iterations(at);
  if (walked == done) return {};
  return "the walk stands " + std::to_string(walked) + " iterations in, the run " +
         std::to_string(done);
}

}  // namespace

std::unique_ptr<independent_chain> fresh_independent_chain(const independent_request& request,
                                                           std::uint32_t k, unsigned threads,
                                                           const std::function<bool()>& go_on) {
  const auto start = [&](std::uint32_t copy) {
    return independent_start_graph(request.n_vars, request.seed, k, copy, request.limits, go_on);
  };
  if (!request.replicas.on()) {
    std::optional<bit_graph> g = start(0);
    if (!g) return nullptr;
    return std::make_unique<chain_of<plain_parts>>(request, k, std::move(*g), 0, 0,
                                                   chain_generator(request.seed, k));
  }
  std::vector<bit_graph> starts;
  for (std::uint32_t c = 0; c < request.replicas.weights.size(); ++c) {
    std::optional<bit_graph> g = start(c);
    if (!g) return nullptr;
    starts.push_back(std::move(*g));
  }
  return std::make_unique<chain_of<replica_parts>>(request, k, std::move(starts), std::nullopt,
                                                   0, 0, threads);
}

std::unique_ptr<independent_chain> resumed_independent_chain(const independent_request& request,
                                                             std::uint32_t k, unsigned threads,
                                                             const std::string& walk,
                                                             std::int64_t done,
                                                             std::string& error) {
  const sampling_job job = walk_job(request);
  if (!request.replicas.on()) {
    checkpoint_read c = read_checkpoint_text(walk, job, k);
    error = walk_problem(c.error, c.at, done);
    if (!error.empty()) return nullptr;
    return std::make_unique<chain_of<plain_parts>>(request, k, std::move(c.graph), done,
                                                   c.at.accepted, c.gen);
  }
  replica_checkpoint_read c = read_replica_checkpoint_text(walk, job, k);
  error = walk_problem(c.error, c.at, done);
  if (!error.empty()) return nullptr;
  return std::make_unique<chain_of<replica_parts>>(request, k, std::move(c.graphs),
                                                   std::move(c.state), done, c.at.since_round,
                                                   threads);
}

std::uintmax_t independent_walk_size_limit(const independent_request& request) {
  return checkpoint_lines::checkpoint_size_limit(walk_job(request));
}
