/*
 * Turns hits and draws into a share with bounds; without draws the bounds stay at 0 and 1.
 */
#include "measures/counting/rare_fraction.h"

#include <algorithm>
#include <cmath>

fraction_interval rare_fraction(double hits, double draws, double effective) {
  fraction_interval f;
  f.hits = hits;
  f.draws = draws;
  f.effective = effective;
  if (!(draws > 0) || !(effective > 0)) return f;
  f.fraction = hits / draws;
  const double z = 1.96;
  const double n = effective;
  if (hits == 0) {
    f.low = 0;
    // Solves (1 - high)^n = 0.025: for n = 100 the bound is about 0.036.
    f.high = 1.0 - std::pow(0.025, 1.0 / n);
    return f;
  }
  const double p = f.fraction;
  const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
  f.low = std::max(0.0, centre - half);
  f.high = std::min(1.0, centre + half);
  return f;
}
