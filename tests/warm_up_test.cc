// The verdict on a warm-up window: chains that disagree, chains too short
// to judge, a quantity that never varies, and the autocorrelation time of
// chains whose correlation is known.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "diagnostics/warm_up.h"

namespace {

// `chains` AR(1) chains of `length` draws with correlation rho between
// neighbours and mean shift[k] for chain k: an autocorrelation time of
// (1 + rho) / (1 - rho) draws.
chain_draws ar1(int chains, int length, double rho, std::mt19937& gen,
                const std::vector<double>& shift = {}) {
  std::normal_distribution<double> z(0.0, 1.0);
  chain_draws d(chains);
  for (int k = 0; k < chains; ++k) {
    double x = z(gen);
    for (int i = 0; i < length; ++i) {
      x = rho * x + std::sqrt(1 - rho * rho) * z(gen);
      d[k].push_back(x + (shift.empty() ? 0.0 : shift[k]));
    }
  }
  return d;
}

struct window_case {
  const char* name;
  int length;
  double rho;
  std::vector<double> shift;
  bool settled;
  double min_ess = 1000;  // of the rule
};

class WarmUpWindow : public testing::TestWithParam<window_case> {};

TEST_P(WarmUpWindow, SettlesOnlyOnAgreeingChainsWorthEnough) {
  const window_case& c = GetParam();
  std::mt19937 gen(5);
  window_rule rule;
  rule.min_ess = c.min_ess;
  const window_verdict v = judge_window({ar1(4, c.length, c.rho, gen, c.shift)}, rule);
  EXPECT_EQ(v.settled, c.settled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WarmUpWindow,
    testing::Values(
        // 4 x 2000 draws of time 3: an ESS of about 2700.
        window_case{"agreeing", 2000, 0.5, {}, true},
        // One chain half a standard deviation off: R-hat well above 1.01.
        window_case{"one chain apart", 2000, 0.5, {0, 0, 0, 0.5}, false},
        // Time 39: an ESS of about 200, short of 1000 however well they agree.
        window_case{"worth too little", 2000, 0.95, {}, false},
        // Fewer than 50 draws a chain: no verdict, whatever the ESS asked.
        window_case{"too short", 40, 0.0, {}, false, 10},
        window_case{"just long enough", 50, 0.0, {}, true, 10}),
    [](const testing::TestParamInfo<window_case>& info) {
      std::string name = info.param.name;
      for (char& ch : name) ch = ch == ' ' ? '_' : ch;
      return name;
    });

TEST(WarmUpWindow, MeasuresTheAutocorrelationTime) {
  std::mt19937 gen(6);
  for (const double rho : {0.0, 0.5, 0.8}) {
    const window_verdict v = judge_window({ar1(4, 20000, rho, gen)}, window_rule{});
    // Within 15% of (1 + rho) / (1 - rho), over 80000 draws.
    EXPECT_NEAR(v.tau / ((1 + rho) / (1 - rho)), 1.0, 0.15) << "rho " << rho;
  }
}

// A quantity that never varies passes and leaves the time to the others.
TEST(WarmUpWindow, AConstantQuantityPasses) {
  std::mt19937 gen(7);
  const chain_draws constant(4, std::vector<double>(500, 1.0));
  const window_verdict v = judge_window({constant, ar1(4, 500, 0.0, gen)}, window_rule{});
  EXPECT_TRUE(v.quantities[0].constant);
  EXPECT_TRUE(v.quantities[0].settled);
  EXPECT_TRUE(v.settled);
  EXPECT_NEAR(v.tau, 1.0, 0.2);
}

TEST(WarmUpSpacing, TwiceTheTimeAndNeverBelowTheGap) {
  EXPECT_EQ(spacing_for(1000.4, 16), 2001);
  EXPECT_EQ(spacing_for(3, 16), 16);
}

}  // namespace
