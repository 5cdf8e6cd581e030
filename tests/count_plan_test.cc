// The count's plan: how many rounds the pilot's error asks for. The error
// the plan starts from is itself an estimate from few groups, and a count
// still short of its target at the planned end is planned again, which
// picks small errors among the counts that stop; so the plan must rarely
// fall short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "run/count_sampling.h"

namespace {

// Counts drawn as the errors behave: the true error falls as
// 1 / sqrt(rounds); the pilot's estimate of it, from `pilot_groups`
// groups, and the one at the planned end, from 64, scatter as the root of
// a chi-square over their degrees of freedom. The share of counts whose
// error at the planned end is above the target.
double share_short_of_the_target(std::size_t pilot_groups, double pilot_se_over_target,
                                  int counts) {
  std::mt19937 gen(20261226);
  std::chi_squared_distribution<double> pilot(static_cast<double>(pilot_groups) - 1);
  std::chi_squared_distribution<double> at_end(63);
  const std::int64_t pilot_rounds = 1000;
  const double target = 0.01;
  const double c = pilot_se_over_target * target * std::sqrt(static_cast<double>(pilot_rounds));
  int shorts = 0;
  for (int i = 0; i < counts; ++i) {
    const double se_p = c / std::sqrt(static_cast<double>(pilot_rounds)) *
                        std::sqrt(pilot(gen) / (static_cast<double>(pilot_groups) - 1));
    const std::int64_t rounds = planned_rounds(pilot_rounds, se_p, target, pilot_groups);
    const double se = c / std::sqrt(static_cast<double>(rounds)) * std::sqrt(at_end(gen) / 63);
    if (se > target) ++shorts;
  }
  return static_cast<double>(shorts) / counts;
}

TEST(CountPlan, ThePilotsPlanIsRarelyShortOfTheTarget) {
  // With a fixed quarter to spare, 32 % of such counts fell short with 16
  // groups in the pilot and 19 % with 64 (and 52 of 200 real counts on 6
  // nodes, whose pilots have 16); a one-sided 95 % bound of the pilot's
  // error leaves about 13 % with either.
  for (const double ratio : {1.0, 2.0, 5.0}) {
    EXPECT_LT(share_short_of_the_target(16, ratio, 4000), 0.15) << ratio;
    EXPECT_LT(share_short_of_the_target(64, ratio, 4000), 0.15) << ratio;
  }
}

TEST(CountPlan, FewerGroupsPlanLongerAndOneGroupStillPlans) {
  // An error from fewer groups is less certain, so the plan keeps more to
  // spare; with many groups it tends to what the error alone asks for.
  std::int64_t before = planned_rounds(1000, 0.02, 0.01, 2);
  EXPECT_EQ(planned_rounds(1000, 0.02, 0.01, 1), before);
  for (const std::size_t groups : {4, 16, 64, 1000000}) {
    const std::int64_t now = planned_rounds(1000, 0.02, 0.01, groups);
    EXPECT_LT(now, before) << groups;
    EXPECT_GE(now, 4000) << groups;
    before = now;
  }
  EXPECT_LE(before, 4010);
}

}  // namespace
