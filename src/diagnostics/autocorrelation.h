// Autocorrelation of one series, computed through the fast Fourier transform.
#pragma once

#include <vector>

// rho[0 .. x.size()-1]: the normalised autocovariance of `x` at every lag
// (rho[0] = 1; a constant series gives rho = 1 at lag 0 and 0 elsewhere).
std::vector<double> autocorrelation(const std::vector<double>& x);
