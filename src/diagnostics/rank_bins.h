// Rank plots: the draws of all chains ranked together, and how each chain's
// ranks spread over equal bins. Chains that sample the same distribution
// have about the same count in every bin; a chain stuck in a region of its
// own has too many in some bins and too few in others, which a band of
// overlaid traces hides.
#pragma once

#include <cstddef>
#include <vector>

struct rank_bins {
  std::vector<std::vector<double>> counts;  // per chain, per bin
  std::vector<double> mean;                 // per bin, the chains' mean count
};

// Ranks every finite value of every chain among all N of them and counts
// each chain's ranks in `bins` equal bins of 1..N. Tied draws share their
// ranks: each is spread evenly over the bins their ranks span, so a measure
// taking few values still fills every bin, with no chain favoured. Chains
// may differ in length; values that are not finite are left out; `bins`
// below 1 is taken as 1. Time complexity: O(N log N + N bins) at worst.
rank_bins bin_ranks(const std::vector<std::vector<double>>& chains, std::size_t bins);
