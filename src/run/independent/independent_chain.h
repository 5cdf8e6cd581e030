// One chain of a run of independent samples behind one face: the plain
// walk, or replica exchange whose weight-1 copy is the chain. Each is the
// walker the chain runner uses (plain_walker.h, replica_walker.h), walked
// from the mode's spread starts (run/dag_starts.h) on the streams `ombrel` gives chain k of seed S
// (chain_streams.h, replica_streams.h), or from its checkpoint; only the
// files differ.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graph/packed_graph.h"
#include "run/independent/independent.h"

class independent_chain {
 public:
  virtual ~independent_chain() = default;
  // `its` further iterations of the chain (of every copy).
  virtual void walk(std::int64_t its) = 0;
  // The iterations it has walked, over all the run's runs.
  virtual std::int64_t iterations() const = 0;
  // The graph the chain (its weight-1 copy) holds.
  virtual const bit_graph& graph() const = 0;
  virtual std::int64_t accepted() const = 0;
  // The walk as its checkpoint holds it (held_walk_job in
  // formats/held_walk.h).
  virtual std::string checkpoint_text() const = 0;

 protected:
  independent_chain() = default;
  independent_chain(const independent_chain&) = default;
  independent_chain& operator=(const independent_chain&) = default;
};

// Chain `k` of `request` from its random-DAG starts; `threads` walk the
// copies of a replica chain. None when `go_on` answers false while the
// starts are built (asked often enough for a stop to be honoured at once).
std::unique_ptr<independent_chain> fresh_independent_chain(const independent_request& request,
                                                           std::uint32_t k, unsigned threads,
                                                           const std::function<bool()>& go_on);

// Chain `k` of `request` from `walk`, its checkpoint text after `done`
// iterations; null with `error` set ("line L: ...") when the text does not
// hold a walk of this chain that far in.
std::unique_ptr<independent_chain> resumed_independent_chain(const independent_request& request,
                                                             std::uint32_t k, unsigned threads,
                                                             const std::string& walk,
                                                             std::int64_t done,
                                                             std::string& error);

// The most bytes a chain's checkpoint text takes.
std::uintmax_t independent_walk_size_limit(const independent_request& request);
