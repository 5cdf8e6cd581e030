// An annealed start for a plain walk: the edge weight rises from
// anneal_start_weight to 1 over the first quarter of the run's iterations,
// evenly in log(W), so that the walk first settles among sparse graphs,
// which do not trap it, and then grows its graphs with the weight. After
// that quarter the walk is the plain one. It helps only at the start: a
// walk that falls into a trap later stays there.
#pragma once

#include <cmath>
#include <cstdint>

inline constexpr double anneal_start_weight = 0.05;

// The weight after `done` of the run's `total` iterations.
inline double anneal_weight(std::int64_t done, std::int64_t total) {
  const std::int64_t quarter = total / 4;
  if (done >= quarter) return 1.0;
  const double left = 1.0 - static_cast<double>(done) / static_cast<double>(quarter);
  return std::pow(anneal_start_weight, left);
}
