// Autocorrelation of one series, computed through the fast Fourier transform.
#pragma once

#include <vector>

// rho[0 .. x.size()-1]: the normalised autocovariance of `x` at every lag
// (rho[0] = 1; a constant series gives rho = 1 at lag 0 and 0 elsewhere).
std::vector<double> autocorrelation(const std::vector<double>& x);

// The autocorrelation of several chains of one quantity, all of the same
// length, at lags 0 .. length-1, combined as the effective sample size
// combines them: at lag t, 1 - (W - mean over chains of s_k^2 rho_k(t)) /
// var+, with W the mean within-chain variance and var+ = W (n-1)/n plus the
// variance of the chains' means, so that chains that disagree look
// correlated (chains each constant but apart: 1 at every lag). Empty below
// 2 draws per chain or when every draw is equal; chains of unequal length
// throw std::invalid_argument.
std::vector<double> combined_autocorrelation(const std::vector<std::vector<double>>& chains);
