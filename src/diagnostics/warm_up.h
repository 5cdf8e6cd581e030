// When chains have warmed up, and how far apart to take their draws: the
// verdict on a window of draws of several quantities, each over the same
// chains.
#pragma once

#include <cstddef>
#include <vector>

#include "diagnostics/convergence.h"

struct window_rule {
  double rhat_limit = 1.01;  // every quantity's R-hat at most this
  // And its bulk and tail ESS, over all chains, at least this: the window
  // is also where the spacing is measured, and on 20 nodes windows worth
  // 400 gave autocorrelation times about 40% shorter than windows worth
  // 1000, and spacings too short for the samples to be worth their number.
  double min_ess = 1000;
  std::size_t min_draws = 50;  // per chain in the window, or no verdict at all
};

struct quantity_verdict {
  convergence c;
  bool constant = false;  // every draw of the window equal: nothing to judge
  // Autocorrelation time in draws: total draws over the smaller of the
  // bulk and the tail ESS (1 for a constant quantity).
  double tau = 1;
  bool settled = false;
};

struct window_verdict {
  std::vector<quantity_verdict> quantities;
  bool settled = false;  // every quantity settled, and the window long enough
  double tau = 1;        // the largest autocorrelation time, in draws
};

// `window[q]` holds the draws of quantity q, one inner vector per chain.
// A quantity is settled when it is constant, or when its R-hat is finite
// and at most rule.rhat_limit and its bulk ESS (and its tail ESS, where
// there is one) reach rule.min_ess. A tail ESS that cannot be computed
// (both tail quantiles at an end of a discrete range) does not hold it back.
window_verdict judge_window(const std::vector<chain_draws>& window, const window_rule& rule);

// The gap between kept draws, in the walk's iterations, for an
// autocorrelation time of `tau_iterations`: twice it, and never below
// `resolution`, the gap at which the time was measured. Draws of a chain
// whose correlation decays geometrically, taken twice their
// autocorrelation time apart, have a correlation of about e^-4 = 0.018
// between neighbours, so their own autocorrelation time is about 1.04 and
// N of them are worth about N; taken one time apart they would be worth
// only about 0.76 N.
double spacing_for(double tau_iterations, double resolution);
