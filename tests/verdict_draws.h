// Draws of known correlation for judging the verdict on independent
// samples, shared by its tests and its calibration in bench/.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "diagnostics/convergence.h"

// K chains of L draws: a Gaussian AR(1) series of correlation `rho` per
// chain (0: independent), or 0/1 draws of a fraction `p` when p > 0.
inline chain_draws draws(std::uint64_t seed, std::size_t chains, std::size_t length, double rho,
                         double p = 0) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform;
  chain_draws d(chains, std::vector<double>(length));
  for (auto& chain : d) {
    double x = normal(gen);
    for (double& v : chain) {
      x = rho * x + std::sqrt(1 - rho * rho) * normal(gen);
      v = p > 0 ? (uniform(gen) < p ? 1.0 : 0.0) : x;
    }
  }
  return d;
}
