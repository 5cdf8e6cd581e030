// Whether several chains of draws of one quantity agree and how much they
// are worth: the rank-normalised split R-hat, bulk and tail effective sample
// sizes, and the Monte Carlo standard error of the mean, as defined by
// Vehtari, Gelman, Simpson, Carpenter and Buerkner (2021), the definitions
// Stan and ArviZ use. Ties (indicator quantities) get average ranks.
#pragma once

#include <vector>

// Each inner vector is one chain; all chains have the same length.
using chain_draws = std::vector<std::vector<double>>;

struct convergence {
  double mean = 0;
  double sd = 0;
  double mcse_mean = 0;  // sd / sqrt(ess_mean)
  double ess_mean = 0;   // of the draws themselves (what mcse_mean uses)
  double ess_bulk = 0;   // of the rank-normalised split chains
  double ess_tail = 0;   // the smaller of the 5% and 95% quantiles' ESS
  double rhat = 0;       // max of the bulk and the folded rank-normalised split R-hat
  // Integrated autocorrelation time in draws: total draws / ess_mean.
  double tau = 0;
};

// NaN in a figure that cannot be computed (fewer than 4 draws per chain;
// every draw equal: then ess and rhat are NaN, mean is the value, sd 0).
// Mean and sd are those of all draws whenever there are enough of them.
// Chains that never move but disagree (every split chain constant, not all
// equal, e.g. an indicator stuck at 0 in one chain and at 1 in another) get
// rhat = +infinity, so NaN (nothing varies) and stuck stay distinguishable;
// their ESS is finite, about the number of chains. A draw that is not
// finite makes ess and rhat NaN. Chains of unequal length throw
// std::invalid_argument, here and in every function below.
convergence assess(const chain_draws& chains);

// Each figure alone. Splitting drops an odd chain's middle draw; the median
// that folds the draws and the tail quantiles are of all draws pooled. An
// indicator of a tail quantile that never varies (the quantile at an end of
// a discrete range) is left out of ess_tail, and folded draws that are all
// equal are left out of the R-hat.
double split_rhat_rank(const chain_draws& chains);
// split_rhat_rank(chains) <= limit, the folded R-hat computed only when the
// bulk one is within the limit: a window that disagrees costs half.
bool split_rhat_rank_at_most(const chain_draws& chains, double limit);
double ess_bulk(const chain_draws& chains);
double ess_tail(const chain_draws& chains);
double ess_mean(const chain_draws& chains);

// ESS of the chains as given (no split, no ranks): the chains' autocorrelations
// combined, Geyer's initial monotone sequence, and the cap M*N*log10(M*N)
// for antithetic chains. NaN below 2 draws per chain or when all draws are equal.
double effective_sample_size(const chain_draws& chains);

// The inverse of the standard normal distribution function: -inf at 0,
// +inf at 1, NaN outside [0, 1].
double normal_quantile(double p);
