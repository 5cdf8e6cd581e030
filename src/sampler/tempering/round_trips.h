// Round trips of replica exchange: every graph lineage (a "walker") is
// followed as exchanges move it between weight slots, with the end of the
// ladder it last stood at. A round trip is a walker going from the weight-1
// copy to the lowest-weight copy and back; their rate says how fast the
// sparse copies' graphs reach the sampled copy, which the exchange rates of
// single pairs do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The end of the ladder a walker last stood at.
enum class ladder_end : std::uint8_t {
  none,    // neither since it set out from the weight-1 copy, or never there
  top,     // the weight-1 copy: it is on its way down
  bottom,  // the lowest-weight copy, after the top: on its way back
};

struct walker_labels {
  std::vector<std::uint32_t> walker;  // by slot: the walker it holds
  std::vector<ladder_end> last_end;   // by slot: the end that walker last stood at
  std::int64_t round_trips = 0;       // completed, over all walkers
};

// Walker c in slot c; walker 0 stands at the top, the others have not been
// there, so that only whole trips from the weight-1 copy are counted.
// `copies` >= 2.
walker_labels fresh_labels(std::size_t copies);

// Slots i and i + 1 exchanged their graphs: their walkers go with them.
void swap_walkers(walker_labels& labels, std::size_t i);

// After a round of exchanges: a walker in the top slot that came from the
// bottom ends a round trip, and one in the bottom slot that came from the
// top turns back. A round moves a walker one slot at most, so looking at
// the ends once a round misses no arrival. Time complexity: O(1).
void mark_ladder_ends(walker_labels& labels);
