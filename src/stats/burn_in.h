// The burn-in the chains themselves suggest: the shortest, on a coarse grid,
// after which they agree. Runs from a poor start settle late, and others
// agree from their first samples; a fixed half suits neither.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "stats/series.h"

// Burn-ins are tried in steps of a twentieth of the samples per chain, each
// leaving at least a quarter of them and at least this many: fewer can
// hardly show 100 effective samples per chain, and a short window says
// little about whether the chains agree.
inline constexpr std::int64_t burn_in_grid_steps = 20;
inline constexpr std::int64_t min_kept_for_suggestion = 100;

struct burn_in_suggestion {
  std::int64_t step = 0;  // the first burn-in tried, and the step between them
  std::int64_t last = 0;  // the last multiple of step tried
  bool in_use_tried = false;  // the burn-in in use, off the steps, was tried too
  // The shortest burn-in tried after which the chains agree; none when
  // none of them does.
  std::optional<std::int64_t> burn_in;
};

// The burn-ins tried on chains of `length` samples: step, 2 step, ... for
// a step of a twentieth of `length`, and `in_use` (0 too), each leaving at
// least a quarter of `length` and at least min_kept_for_suggestion
// samples; increasing, each once. Empty when not even one step leaves
// that many.
std::vector<std::int64_t> burn_ins_to_try(std::int64_t length, std::int64_t in_use);

// The shortest of burn_ins_to_try(length, in_use) after which the first
// `length` samples of every chain agree: every measure's rank-normalised
// split R-hat at most `rhat_limit`, as the warnings of the analysis judge
// it (a measure equal in every sample kept has nothing to disagree on).
// Nothing with fewer than two chains, or nothing to try. Chains shorter
// than `length` throw std::invalid_argument.
// Time complexity: O(T M C L log(C L)) at worst for T burn-ins tried, M
// measures and C chains of L samples; the first burn-in that passes ends it.
std::optional<burn_in_suggestion> suggest_burn_in(const std::vector<chain_series>& chains,
                                                  std::int64_t length, std::int64_t in_use,
                                                  double rhat_limit);
