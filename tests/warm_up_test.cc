// The verdict on a warm-up window: chains that disagree, chains too short
// to judge, a quantity that never varies, the autocorrelation time of
// chains whose correlation is known, and the lag from which their draws
// are about independent, for a correlation that decays geometrically and
// for one that decays fast at first and slowly after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "diagnostics/autocorrelation.h"
#include "diagnostics/warm_up.h"
#include "sampler/parallel.h"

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

// Chains of a + b, a with correlation 0.5 between neighbours and variance
// 0.8, b with 0.98 and 0.2: correlation 0.8 0.5^t + 0.2 0.98^t at lag t,
// an autocorrelation time of 0.8 * 3 + 0.2 * 99 = 22.2 draws. Fast moves and
// a slow excursion of small weight, as the lines and the largest component
// show.
chain_draws fast_and_slow(int chains, int length, std::mt19937& gen) {
  chain_draws fast = ar1(chains, length, 0.5, gen);
  const chain_draws slow = ar1(chains, length, 0.98, gen);
  for (int k = 0; k < chains; ++k) {
    for (int i = 0; i < length; ++i) {
      fast[k][i] = std::sqrt(0.8) * fast[k][i] + std::sqrt(0.2) * slow[k][i];
    }
  }
  return fast;
}

TEST(WarmUpLag, WhereAGeometricCorrelationFallsToEMinus4) {
  std::mt19937 gen(8);
  for (const double rho : {0.5, 0.8, 0.9}) {
    // rho^t = e^-4 at t = 4 / -ln rho: 5.8, 17.9 and 38.0 draws, about twice
    // the autocorrelation time (3, 9, 19).
    const double expected = 4 / -std::log(rho);
    const window_verdict v = judge_window({ar1(4, 20000, rho, gen)}, window_rule{});
    EXPECT_NEAR(v.lag / expected, 1.0, 0.2) << "rho " << rho;
    EXPECT_EQ(v.lag, v.quantities[0].lag);
  }
}

// The fault twice the autocorrelation time had: 44 draws, where these
// chains' correlation is still 0.08 and N draws worth about 0.85 N. The
// correlation falls to e^-4 at 0.2 0.98^t = e^-4, t = 119.
TEST(WarmUpLag, ASlowExcursionOfSmallWeightSetsTheLag) {
  std::mt19937 gen(9);
  const window_verdict v = judge_window({fast_and_slow(8, 20000, gen)}, window_rule{});
  EXPECT_NEAR(v.quantities[0].tau / 22.2, 1.0, 0.2);
  EXPECT_NEAR(v.lag / 119, 1.0, 0.2);
  EXPECT_GT(v.lag, 4 * v.tau);
}

// A tail that forgets more slowly than the bulk: a fast series whose scale
// is 3 instead of 1 a tenth of the time, in spells of about 100 draws. The
// values' correlation is the fast one (0.3^t at most), but the indicator of
// the 95% quantile follows the spells: a tenth of its variance decays as
// 0.989^t, which falls to e^-4 after about 150 draws, and sets the lag.
TEST(WarmUpLag, ATailSlowerThanTheBulkSetsTheLag) {
  std::mt19937 gen(10);
  chain_draws chains = ar1(4, 40000, 0.3, gen);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (auto& chain : chains) {
    bool wide = false;
    for (double& x : chain) {
      wide = wide ? u(gen) >= 0.01 : u(gen) < 1.0 / 900;
      if (wide) x *= 3;
    }
  }
  const std::vector<double> rho = combined_autocorrelation(chains);
  std::size_t values_lag = 1;
  while (values_lag < rho.size() && rho[values_lag] > std::exp(-4.0)) ++values_lag;
  EXPECT_LT(values_lag, 10U);
  EXPECT_NEAR(decorrelation_lag(chains) / 150, 1.0, 0.35);
}

// `chains` chains of a two-state chain on 0 and 1: from 1 it leaves with
// chance `leave_one` a draw, from 0 with `leave_zero`; each starts at 0.
chain_draws two_state(int chains, int length, double leave_one, double leave_zero,
                      std::mt19937& gen) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  chain_draws d(chains);
  for (auto& chain : d) {
    double x = 0;
    for (int i = 0; i < length; ++i) {
      if (u(gen) < (x == 1 ? leave_one : leave_zero)) x = 1 - x;
      chain.push_back(x);
    }
  }
  return d;
}

// The first lag at which the chains' correlogram falls to e^-4: the
// reading that two-valued draws had alone.
double correlogram_lag(const chain_draws& chains) {
  const std::vector<double> rho = combined_autocorrelation(chains);
  std::size_t t = 1;
  while (t < rho.size() && rho[t] > std::exp(-4.0)) ++t;
  return static_cast<double>(t);
}

// A rare value met in a single visit, as an undirected graph is in a warm-up
// window on 7 nodes (1 in 360 graphs, visits of about six draws, a dozen
// draws of a window in one visit): 4 chains of 1000 draws, one visit of 6
// draws. Its correlogram is the visit's overlap with itself and falls to
// e^-4 by lag 6; the correlation of a chain whose visits last 6 draws on
// average, (1 - 1/6)^t, falls there only at t = 4 / -ln(5/6) = 22, and a
// single visit cannot say its visits are not longer. The lag must not fall
// short of 22.
TEST(WarmUpLag, ARareValueMetOnceDoesNotLookFast) {
  chain_draws chains(4, std::vector<double>(1000, 0.0));
  for (int i = 500; i < 506; ++i) chains[2][i] = 1;
  EXPECT_LE(correlogram_lag(chains), 6);
  EXPECT_GE(decorrelation_lag(chains), 22);
  // The same visit as values 3 and 5 (two values, whichever they are).
  chain_draws shifted = chains;
  for (auto& chain : shifted) {
    for (double& v : chain) v = 3 + 2 * v;
  }
  EXPECT_EQ(decorrelation_lag(shifted), decorrelation_lag(chains));
}

struct two_state_case {
  const char* name;
  int length;  // per chain, of 4 chains
  double leave_one;
  double leave_zero;
};

class WarmUpTwoStates : public testing::TestWithParam<two_state_case> {};

// Where the steps between the values are many, the two-state reading gives
// the two-state chain's lag, 4 / -ln(1 - leave_one - leave_zero) (1 for
// independent draws): it does not lengthen the lag of a value met often,
// nor of one whose visits are single draws, beyond what the correlogram
// reads (whose own noise at the lag, about 0.02 over 20000 draws of time 9,
// may take it past).
TEST_P(WarmUpTwoStates, ManyStepsGiveTheTwoStateLag) {
  const two_state_case& c = GetParam();
  std::mt19937 gen(14);
  const chain_draws chains = two_state(4, c.length, c.leave_one, c.leave_zero, gen);
  const double lambda = 1 - c.leave_one - c.leave_zero;
  const double expected = lambda <= std::exp(-4.0) ? 1 : std::ceil(4 / -std::log(lambda));
  const double lag = decorrelation_lag(chains);
  EXPECT_GE(lag, 0.75 * expected);
  EXPECT_LE(lag, std::max(correlogram_lag(chains), 1.25 * expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, WarmUpTwoStates,
                         testing::Values(
                             // About 1 draw in 300 at 1, in 40 visits of 6.7 draws: lag 25.
                             two_state_case{"rare_in_many_visits", 20000, 0.15, 0.0005},
                             // Half the draws at each value: lag 18.
                             two_state_case{"even", 5000, 0.1, 0.1},
                             // 1 draw in 100 at 1, each visit a single draw: lag 1.
                             two_state_case{"rare_single_draws", 20000, 0.99, 0.01}),
                         [](const testing::TestParamInfo<two_state_case>& info) {
                           return info.param.name;
                         });

TEST(WarmUpLag, ConstantOrTooShortChains) {
  EXPECT_EQ(decorrelation_lag(chain_draws(3, std::vector<double>(100, 2.0))), 1);
  EXPECT_EQ(decorrelation_lag({}), 1);
  EXPECT_EQ(decorrelation_lag({{1.0}, {2.0}}), 1);
  // Chains that never move but disagree: correlated at every lag, so the
  // lag is the window's length.
  EXPECT_EQ(decorrelation_lag({std::vector<double>(60, 0.0), std::vector<double>(60, 1.0)}), 60);
  EXPECT_TRUE(combined_autocorrelation({{1.0}, {2.0}}).empty());
  EXPECT_THROW(combined_autocorrelation({{1.0, 2.0}, {1.0}}), std::invalid_argument);
}

// The warm-up's verdict picks the earliest window that settles; its lag is
// read on every candidate window. Chains of 2000 draws whose first half
// holds a slow spell (correlation 0.98 between neighbours, as an excursion
// to many lines) and whose second half is independent draws: the windows
// after the first eighth and quarter hold the spell and fall short of an
// ESS of 1000, the last half settles with a lag of about 1 draw. The lag
// must still see the spell: over the window after the first eighth its
// correlation is about 0.43 0.98^t, which falls to e^-4 at about 150 draws.
TEST(WarmUpVerdict, TheLagIsNotReadOnTheSettledWindowAlone) {
  std::mt19937 gen(11);
  chain_draws slow = ar1(4, 1000, 0.98, gen);
  const chain_draws fast = ar1(4, 1000, 0.0, gen);
  for (int k = 0; k < 4; ++k) slow[k].insert(slow[k].end(), fast[k].begin(), fast[k].end());
  // A second quantity independent throughout: it settles everywhere.
  const warm_up_verdict w = judge_warm_up({slow, ar1(4, 2000, 0.0, gen)}, window_rule{});
  ASSERT_TRUE(w.verdict.settled);
  EXPECT_EQ(w.from, 1000U);
  EXPECT_LT(decorrelation_lag(fast), 5);
  EXPECT_GT(w.verdict.lag, 50);
  EXPECT_EQ(w.verdict.lag, w.verdict.quantities[0].lag);
  EXPECT_LT(w.verdict.quantities[1].lag, 5);
  // The readings say where it was read: on the windows that hold the
  // spell, not on the last half that settled.
  ASSERT_EQ(w.readings.size(), 2U);
  EXPECT_GT(w.readings[0][0].measure, 50);
  EXPECT_EQ(std::max(largest_lag(w.readings[0][0]), largest_lag(w.readings[0][1])), w.verdict.lag);
  EXPECT_LT(largest_lag(w.readings[0][2]), 5);
  EXPECT_EQ(w.readings[0][2].measure, w.verdict.quantities[0].reading.measure);
  EXPECT_EQ(w.readings[0][0].two_states, 0);
}

// Chains that agree from the start settle on the longest window, and their
// lag is that window's: nothing else to read.
TEST(WarmUpVerdict, TheEarliestWindowThatSettles) {
  std::mt19937 gen(12);
  const chain_draws d = ar1(4, 2000, 0.5, gen);
  const warm_up_verdict w = judge_warm_up({d}, window_rule{});
  ASSERT_TRUE(w.verdict.settled);
  EXPECT_EQ(w.from, 250U);
  // Unsettled: no lag to read, the last half's verdict.
  const warm_up_verdict apart = judge_warm_up({ar1(4, 2000, 0.5, gen, {0, 0, 0, 1})}, window_rule{});
  EXPECT_FALSE(apart.verdict.settled);
  EXPECT_EQ(apart.from, 1000U);
}

// A 0/1 quantity (undirected) in 4 chains of 400 draws, 0 but for one
// stretch of 1s in one chain. A window where it is constant used to pass
// whatever the rest of the draws held, so the verdict favoured windows that
// missed a rare visit the warm-up had met; now only a stretch at a chain's
// start (odd chains start from undirected graphs under bounds) leaves it
// passing. A second quantity, independent draws, passes on every window.
struct missed_case {
  const char* name;
  std::size_t chain;
  std::size_t begin, end;  // the 1s: draws begin .. end - 1
  bool settled;
  std::size_t from;  // the window judged last
};

class WarmUpMissedValue : public testing::TestWithParam<missed_case> {};

TEST_P(WarmUpMissedValue, AWindowWithoutAValueTheWarmUpMetDoesNotSettle) {
  const missed_case& c = GetParam();
  chain_draws rare(4, std::vector<double>(400, 0.0));
  std::fill(rare[c.chain].begin() + static_cast<std::ptrdiff_t>(c.begin),
            rare[c.chain].begin() + static_cast<std::ptrdiff_t>(c.end), 1.0);
  std::mt19937 gen(21);
  const warm_up_verdict w = judge_warm_up({rare, ar1(4, 400, 0.0, gen)}, window_rule{.min_ess = 200});
  EXPECT_EQ(w.verdict.settled, c.settled);
  EXPECT_EQ(w.verdict.quantities[0].settled, c.settled);
  EXPECT_TRUE(w.verdict.quantities[1].settled);
  EXPECT_EQ(w.from, c.from);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WarmUpMissedValue,
    testing::Values(missed_case{"never", 0, 0, 0, true, 50},
                    missed_case{"only_at_the_start", 1, 0, 6, true, 50},
                    // Before every window: constant in all three.
                    missed_case{"before_the_windows", 2, 20, 26, false, 200},
                    // In the longer windows, whose R-hat it fails; not in
                    // the last half, which passed on it before.
                    missed_case{"before_the_last_half", 3, 150, 160, false, 200}),
    [](const testing::TestParamInfo<missed_case>& i) { return std::string(i.param.name); });

// The quantities judged on several threads get the figures judged on one,
// each in its own place: settled ones, one whose chains disagree, a
// constant one; the first window does not settle, so the later ones and
// the lags over them are judged too.
TEST(WarmUpVerdict, TheSameOnAnyNumberOfThreadsAsInTurn) {
  std::mt19937 gen(13);
  chain_draws slow = ar1(4, 1000, 0.98, gen);
  const chain_draws fast = ar1(4, 1000, 0.0, gen);
  for (int k = 0; k < 4; ++k) slow[k].insert(slow[k].end(), fast[k].begin(), fast[k].end());
  const std::vector<chain_draws> draws = {slow, ar1(4, 2000, 0.3, gen),
                                          chain_draws(4, std::vector<double>(2000, 2.0)),
                                          ar1(4, 2000, 0.6, gen)};
  const warm_up_verdict one = judge_warm_up(draws, window_rule{});
  ASSERT_TRUE(one.verdict.settled);
  ASSERT_EQ(one.from, 1000U);
  std::vector<chain_draws> apart = draws;
  for (double& v : apart[1][3]) v += 1;
  for (const unsigned threads : {2U, 4U, 0U}) {
    const std::vector<chain_draws>* const sets[] = {&draws, &apart};
    for (const std::vector<chain_draws>* d : sets) {
      const warm_up_verdict w = judge_warm_up(*d, window_rule{}, lend_threads(threads));
      const warm_up_verdict expected = d == &draws ? one : judge_warm_up(*d, window_rule{});
      EXPECT_EQ(w.from, expected.from) << threads;
      EXPECT_EQ(w.verdict.settled, expected.verdict.settled) << threads;
      EXPECT_EQ(w.verdict.lag, expected.verdict.lag) << threads;
      EXPECT_EQ(w.verdict.tau, expected.verdict.tau) << threads;
      ASSERT_EQ(w.verdict.quantities.size(), draws.size());
      for (std::size_t q = 0; q < draws.size(); ++q) {
        const quantity_verdict& a = w.verdict.quantities[q];
        const quantity_verdict& b = expected.verdict.quantities[q];
        EXPECT_EQ(a.c.mean, b.c.mean) << threads << " " << q;
        EXPECT_EQ(a.c.ess_bulk, b.c.ess_bulk) << threads << " " << q;
        EXPECT_EQ(a.lag, b.lag) << threads << " " << q;
        EXPECT_EQ(a.settled, b.settled) << threads << " " << q;
      }
    }
  }
  const warm_up_verdict apart_one = judge_warm_up(apart, window_rule{});
  EXPECT_FALSE(apart_one.verdict.settled);
  EXPECT_FALSE(apart_one.verdict.quantities[1].settled);
}

TEST(WarmUpSpacing, TheLagAndNeverBelowTheGap) {
  EXPECT_EQ(spacing_for(1000.4, 16), 1001);
  EXPECT_EQ(spacing_for(3, 16), 16);
}

}  // namespace
