/*
 * Slot 0 is the top of the ladder and the last slot the bottom; swaps must be recorded before the
 * ends are marked.
 */
#include "sampler/tempering/round_trips.h"

#include <utility>

walker_labels fresh_labels(std::size_t copies) {
  walker_labels labels;
  labels.walker.resize(copies);
  for (std::size_t c = 0; c < copies; ++c) labels.walker[c] = static_cast<std::uint32_t>(c);
  labels.last_end.assign(copies, ladder_end::none);
  labels.last_end[0] = ladder_end::top;
  return labels;
}

void swap_walkers(walker_labels& labels, std::size_t i) {
  std::swap(labels.walker[i], labels.walker[i + 1]);
  std::swap(labels.last_end[i], labels.last_end[i + 1]);
}

void mark_ladder_ends(walker_labels& labels) {
  if (labels.last_end.empty()) return;
  // Counted before the label becomes top, so a walker resting in slot 0 is counted once.
  if (labels.last_end.front() == ladder_end::bottom) ++labels.round_trips;
  labels.last_end.front() = ladder_end::top;
  if (labels.last_end.back() == ladder_end::top) labels.last_end.back() = ladder_end::bottom;
}
