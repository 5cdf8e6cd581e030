/*
 * Picks the lowest weight from the number of pairs and the anchor, then walks down to it in equal
 * steps of angle.
 */
#include "measures/counting/count_ladder.h"

#include <algorithm>
#include <cmath>

double count_min_weight(int n, int anchor_edges) {
  const double m = std::max(0.5 * n * (n - 1.0), 1.0);
  if (anchor_edges <= 0) return 1.0 / (2.0 * m);
  const double half = 0.5 * anchor_edges;
  // The inner maximum keeps the divisor positive on few nodes: n = 3 with 5 anchor edges gives 2.5
  // / 2.5 = 1, capped at 0.25.
  return std::min(max_anchored_weight, half / std::max(m - half, half));
}

std::vector<double> count_ladder(int n, double spacing, int anchor_edges) {
  const double m = std::max(0.5 * n * (n - 1.0), 1.0);
  const double w_min = count_min_weight(n, anchor_edges);
  const double top = std::atan(1.0);
  const double bottom = std::atan(std::sqrt(w_min));
  const double length = 2.0 * std::sqrt(m) * (top - bottom);
  // The small slack stops rounding just above a whole number from adding a step.
  const int steps = std::max(1, static_cast<int>(std::ceil(length / spacing - 1e-9)));
  std::vector<double> w(static_cast<std::size_t>(steps) + 1);
  for (int k = 0; k <= steps; ++k) {
    const double angle = top - (top - bottom) * k / steps;
    const double t = std::tan(angle);
    w[static_cast<std::size_t>(k)] = t * t;
  }
  w.front() = 1.0;
  w.back() = w_min;
  return w;
}
