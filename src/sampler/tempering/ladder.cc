/*
 * Picks the default lowest weight and copy count from the node count, and spaces the weights by
 * constant ratio.
 */
#include "sampler/tempering/ladder.h"

#include <algorithm>
#include <cmath>

double default_min_weight(int n) { return std::min(default_min_weight_cap, 1.0 / std::max(n, 1)); }

int default_copies(int n, double w_min) {
  const double copies = 1.0 + 0.25 * static_cast<double>(n) * std::log(1.0 / w_min);
  // Subtracting 1e-9 stops rounding error just above a whole number from adding a copy; n = 20,
  // w_min = 0.05 gives 15.98, so 16.
  return std::max(2, static_cast<int>(std::ceil(copies - 1e-9)));
}

std::vector<double> geometric_ladder(double w_min, int copies) {
  std::vector<double> w(static_cast<std::size_t>(copies));
  const double step = std::log(w_min) / static_cast<double>(copies - 1);
  for (int k = 0; k < copies; ++k) w[static_cast<std::size_t>(k)] = std::exp(step * k);
  w.front() = 1.0;
  // exp(log(w_min)) may miss w_min in the last bits.
  w.back() = w_min;
  return w;
}

