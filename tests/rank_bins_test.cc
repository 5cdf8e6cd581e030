// Rank bins: the counts of each chain's pooled ranks, with ties kept together.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "diagnostics/rank_bins.h"

namespace {

TEST(RankBins, ChainsOfTheSameValuesFillTheSameBins) {
  const rank_bins r = bin_ranks({{1, 2, 3, 4}, {4, 3, 2, 1}}, 4);
  EXPECT_EQ(r.counts[0], (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(r.counts[1], (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(r.mean, (std::vector<double>{1, 1, 1, 1}));
}

TEST(RankBins, AChainApartFillsTheEndBins) {
  // Chain 1 holds every high value: all its ranks land in the upper half.
  // The four 1s hold ranks 5..8, half in each bin.
  const rank_bins r = bin_ranks({{0, 1, 0, 1}, {9, 8, 9, 8}, {1, 0, 1, 0}}, 2);
  EXPECT_EQ(r.counts[0], (std::vector<double>{3, 1}));
  EXPECT_EQ(r.counts[1], (std::vector<double>{0, 4}));
  EXPECT_EQ(r.counts[2], (std::vector<double>{3, 1}));
  EXPECT_EQ(r.mean, (std::vector<double>{2, 2}));
}

TEST(RankBins, TiesSpreadOverTheirRanksAndNonFiniteValuesAreLeftOut) {
  // Six draws of 5 hold ranks 1..6, two in each of three bins.
  const double nan = std::nan("");
  const rank_bins r = bin_ranks({{5, 5, 5, nan}, {5, 5, 5, INFINITY}}, 3);
  EXPECT_EQ(r.counts[0], (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(r.counts[1], (std::vector<double>{1, 1, 1}));
  // Four draws of 0 and two of 1 in two bins: the 0s fill the first and a
  // third of the second.
  const rank_bins s = bin_ranks({{0, 0, 1}, {0, 0, 1}}, 2);
  EXPECT_NEAR(s.counts[0][0], 1.5, 1e-12);
  EXPECT_NEAR(s.counts[0][1], 1.5, 1e-12);
}

TEST(RankBins, UnequalChainsAndNoDraws) {
  const rank_bins r = bin_ranks({{1, 2, 3}, {}}, 3);
  EXPECT_EQ(r.counts[0], (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(r.counts[1], (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(r.mean, (std::vector<double>{0.5, 0.5, 0.5}));
  EXPECT_EQ(bin_ranks({}, 0).mean.size(), 1U);
}

}  // namespace
