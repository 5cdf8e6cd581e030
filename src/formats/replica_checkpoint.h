// The checkpoint of a chain of replica exchange: everything its copies and
// their exchanges need to go on exactly, so that a stopped and resumed run
// writes the files of a run never stopped, the exchange file included.
//
// Text, one item per line, in the file a plain chain's checkpoint has:
//   1       "ombrel replica checkpoint 1"
//   2-11    the run's arguments, as in a plain chain's checkpoint
//   12      the ladder, each weight the shortest text that reads back as it
//   13      --swap-every
//   14, 15  the sample being walked towards and its iterations already run
//   16      iterations since the last round of exchanges
//   17      the next round's pairs: 0 for (0,1), (2,3), ...; 1 for (1,2), ...
//   18      the seconds run so far
//   19      the exchange stream's state
//   then for each pair i of neighbouring copies: exchanges proposed, accepted
//   then for each copy, by weight from 1 down: its accepted moves, its
//   generator's state, and the graph it holds as n lines of n 0/1 digits.
//   then the round trips so far, and for each copy, by weight from 1 down,
//   the walker (graph lineage) it holds and the end of the ladder that
//   walker last stood at: "3 top", "0 bottom" or "5 none". A checkpoint
//   without these lines (written before they were kept) is read with
//   the walkers afresh: its round trips count from the resumed run on.
//   last the checksum of all the lines above (see checkpoint_lines.h).
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/checkpoint_kinds.h"
#include "formats/walk_position.h"
#include "graph/packed_graph.h"
#include "job/sampling_job.h"
#include "sampler/tempering/replica_set.h"

// Where a chain of replica exchange stands, and the iterations since its
// last round of exchanges.
struct replica_position : walk_position {
  std::int64_t since_round = 0;
};

// `state` and `graphs` by weight slot (slot 0 at weight 1).
std::string replica_checkpoint_text(const sampling_job& job, std::optional<std::uint32_t> chain,
                                    const replica_position& at, const replica_state& state,
                                    std::span<const bit_graph* const> graphs);

struct replica_checkpoint_read {
  replica_position at;
  replica_state state;
  std::vector<bit_graph> graphs;  // the graph each slot holds
  std::string error;  // empty when good; else "line L: what is wrong"
};

// Reads the checkpoint `name` of chain `chain` of `job` (a run with
// replicas) and checks all of it: the format line, the arguments and the
// ladder against the job's, every count (the round and its pairs must be
// those the iterations done give), every generator's state, and every
// copy's graph: of n_vars nodes, walkable and within the bounds.
replica_checkpoint_read read_replica_checkpoint(const std::string& name, const sampling_job& job,
                                                std::optional<std::uint32_t> chain);
// The same for `text`, a checkpoint as replica_checkpoint_text writes it,
// held within another file.
replica_checkpoint_read read_replica_checkpoint_text(std::string text, const sampling_job& job,
                                                     std::optional<std::uint32_t> chain);
