// When chains have warmed up, and how far apart to take their draws: the
// verdict on a window of draws of several quantities, each over the same
// chains.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "diagnostics/convergence.h"

// Runs f(0) .. f(tasks - 1), each once, on the threads its caller lends:
// the verdict keeps no threads of its own. Empty: in turn, on this thread.
using task_runner = std::function<void(int tasks, const std::function<void(int)>& f)>;

struct window_rule {
  double rhat_limit = 1.01;  // every quantity's R-hat at most this
  // And its bulk and tail ESS, over all chains, at least this: the window
  // is also where the spacing is measured, and on 20 nodes windows worth
  // 400 gave autocorrelation times about 40% shorter than windows worth
  // 1000, and spacings too short for the samples to be worth their number.
  double min_ess = 1000;
  std::size_t min_draws = 50;  // per chain in the window, or no verdict at all
};

// The lags decorrelation_lag reads on one window, in draws, by series; 0
// where a series is not read (it does not vary, or the measure takes more
// than two values).
struct lag_reading {
  double measure = 0;     // the draws themselves
  double low = 0;         // the indicator of their pooled 5% quantile
  double high = 0;        // the indicator of their pooled 95% quantile
  double two_states = 0;  // a measure of two values read as a chain of two states
};

// The largest of a reading's lags, and never below 1.
double largest_lag(const lag_reading& r);

struct quantity_verdict {
  convergence c;
  bool constant = false;  // every draw of the window equal: nothing to judge
  // Autocorrelation time in draws: total draws over the smaller of the
  // bulk and the tail ESS (1 for a constant quantity).
  double tau = 1;
  // The lag in draws from which kept draws are about independent: see
  // decorrelation_lag (1 for a constant quantity).
  double lag = 1;
  lag_reading reading;  // the lags behind `lag`
  bool settled = false;
};

struct window_verdict {
  std::vector<quantity_verdict> quantities;
  bool settled = false;  // every quantity settled, and the window long enough
  double tau = 1;        // the largest autocorrelation time, in draws
  double lag = 1;        // the largest decorrelation lag, in draws
};

// The first lag, in draws, at which the chains' combined autocorrelation
// (combined_autocorrelation) has fallen to e^-4 = 0.018, for the draws
// themselves and for the indicators of their pooled 5% and 95% quantiles
// (those that vary): the largest of the three. Draws taken that far apart
// are correlated by at most about e^-4 with their neighbours, and N of
// them are worth about 0.96 N, whatever the shape of the decay. For draws
// of exactly two values (an indicator such as undirected), also the lag at
// which their correlation read as a two-state chain is expected to have
// fallen to e^-4, over what the steps between the values leave unknown:
// a rare value met in one visit or two has a correlogram that falls at
// about the visit's length, a third of where its correlation does. The
// window's length per chain when it never falls that far; 1 when every
// draw is equal or the chains hold fewer than 2 draws.
double decorrelation_lag(const chain_draws& chains);

// The lags decorrelation_lag takes the largest of (all 0 where it gives 1
// for want of anything to read).
lag_reading read_lags(const chain_draws& chains);

// 1 where a draw is at most the draws' pooled p quantile (the draw of rank
// floor((size - 1) p) over all chains), else 0: the series whose lags are
// read_lags' `low` (p = 0.05) and `high` (p = 0.95).
chain_draws quantile_indicator(const chain_draws& chains, double p);

// `window[q]` holds the draws of quantity q, one inner vector per chain.
// A quantity is settled when it is constant, or when its R-hat is finite
// and at most rule.rhat_limit and its bulk ESS (and its tail ESS, where
// there is one) reach rule.min_ess. A tail ESS that cannot be computed
// (both tail quantiles at an end of a discrete range) does not hold it back.
//
// The quantities are judged as tasks of `run` (windows of few draws in turn
// on this thread), with the same figures however they are run: between the
// warm-up's rounds every chain waits for it.
window_verdict judge_window(const std::vector<chain_draws>& window, const window_rule& rule,
                            const task_runner& run = {});

// Where the warm-up's window may begin, as fractions 1/part of the draws it
// holds, earliest first: the last half is always tried.
inline constexpr std::array<std::size_t, 3> window_cuts{8, 4, 2};

struct warm_up_verdict {
  window_verdict verdict;  // of the earliest window that settles, else of the last half
  std::size_t from = 0;    // the draw, in every chain, at which that window begins
  // Once one settles: each quantity's readings on the window of each cut of
  // window_cuts, in that order, so that what set the spacing can be told.
  std::vector<std::array<lag_reading, window_cuts.size()>> readings;
};

// The verdict on the warm-up's draws (`draws[q]`: all those of quantity q
// it holds, one inner vector per chain), over the draws after each cut of
// window_cuts in turn until one settles; so that starts near the typical
// graphs do not walk twice the window. Once one settles, every quantity's
// lag is the largest over the windows of all the cuts, not that of the
// window that settled alone: that window is the first to look worth its
// ESS, so it is picked for looking well mixed, and the lag read on it alone
// was short (on 7 nodes the kept arrows and lines were worth about 0.9
// draws each, and the runs of the shortest spacings worth least).
// A quantity constant over a window does not settle it where some chain
// stepped away from that value anywhere in the draws: the window missed a
// rare value the warm-up met (its start alone does not count).
// Its quantities as tasks of `run`, as in judge_window.
warm_up_verdict judge_warm_up(const std::vector<chain_draws>& draws, const window_rule& rule,
                              const task_runner& run = {});

// The gap between kept draws, in the walk's iterations, for a
// decorrelation lag of `lag_iterations`: that lag rounded up, and never
// below `resolution`, the gap at which it was measured. Not twice the
// autocorrelation time: that is where a correlation that decays
// geometrically falls to e^-4, but the measures' correlation decays
// geometrically only at first and then more slowly (fast moves within the
// typical graphs, slow excursions to many lines), so that on 30 nodes
// lines and the largest component, taken twice their time apart, were
// still correlated by about 0.06 and worth about 0.85 of their number;
// their correlation fell to e^-4 only at about four times their time.
double spacing_for(double lag_iterations, double resolution);
