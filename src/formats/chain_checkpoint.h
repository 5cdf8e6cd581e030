// A chain's checkpoint, of the kind its job walks: one reader for both, so
// that a plain and a replica run refuse the same damage alike and before
// anything is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/checkpoint.h"
#include "formats/replica_checkpoint.h"
#include "job/sampling_job.h"

struct chain_checkpoint {
  std::string error;             // empty when good; else "line L: what is wrong"
  std::int64_t next_sample = 1;  // the sample the walk is heading for
  checkpoint_read plain;            // read without replica exchange
  replica_checkpoint_read replica;  // read with it
};

// Reads and checks the checkpoint `name` of chain `chain` (its number in
// the files) of `job`: a replica checkpoint when the job has replica
// exchange, else a plain one.
chain_checkpoint read_chain_checkpoint(const std::string& name, const sampling_job& job,
                                       std::optional<std::uint32_t> chain);
