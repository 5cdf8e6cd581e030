// A walk with no samples of its own (a chain of the independent mode, or of
// a count) is held as the text of a chain's own checkpoint (checkpoint.h,
// replica_checkpoint.h), so that one reader checks it. That text splits a
// position into samples: the one the walk heads for and the iterations into
// it. A held walk has only the iterations it walked, so its text records
// the arguments held_walk_job gives (chain k of a run of 2147483647 samples
// of 2147483647 iterations, the longest such a text counts) and the
// iterations split as held_walk_position says.
#pragma once

#include <cstdint>
#include <string>

#include "formats/walk_position.h"
#include "job/sampling_job.h"
#include "sampler/tempering/ladder.h"
#include "sampler/walk_rules.h"

sampling_job held_walk_job(std::int32_t n_vars, const std::string& path, std::uint32_t seed,
                           std::uint32_t chains, const replica_ladder& replicas,
                           const walk_limits& limits);

// A walk `iterations` in, as its held text counts it, and back.
walk_position held_walk_position(std::int64_t iterations);
std::int64_t held_walk_iterations(const walk_position& at);
