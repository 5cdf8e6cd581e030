// The verdict on a set of chains: independent draws pass the shuffle
// reference about as often as its 1% and 99% points promise, correlated
// draws do not, the plain rule says what it always said, and the interval
// of a rare fraction holds with no hit.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/verdict.h"
#include "verdict_draws.h"

namespace {

verdict_rule independent_rule() {
  verdict_rule rule;
  rule.rule = ess_rule::independent_draws;
  rule.iterations_per_draw = 1000;
  return rule;
}

TEST(ShuffleReference, IsTheSameForTheSameDrawsAndSeed) {
  const chain_draws d = draws(1, 4, 100, 0);
  const draw_reference a = shuffle_reference(d);
  const draw_reference b = shuffle_reference(d);
  EXPECT_EQ(a.ess_bulk_low, b.ess_bulk_low);
  EXPECT_EQ(a.ess_tail_low, b.ess_tail_low);
  EXPECT_EQ(a.rhat_high, b.rhat_high);
  EXPECT_EQ(a.shuffles, reference_shuffles);
  // 400 independent draws: the 1% point of their ESS lies below 400, the
  // 99% point of R-hat above 1.
  EXPECT_LT(a.ess_bulk_low, 400);
  EXPECT_GT(a.ess_bulk_low, 200);
  EXPECT_GT(a.rhat_high, 1.0);
  EXPECT_LT(a.rhat_high, 1.05);
  EXPECT_NE(shuffle_reference(d, reference_shuffles, 2).ess_bulk_low, a.ess_bulk_low);
}

// Three figures, each beyond its point 1 time in 100 by chance: a quantity
// of independent draws fails in at most about 3 runs of 100. Over seeds 1
// to 100, more than 10 failures has a chance of about 1 in 1000 when the
// reference is right; correlated draws (rho 0.6, worth a quarter of their
// number) must fail in nearly every run.
TEST(SlowVerdict, IndependentDrawsPassAndCorrelatedOnesFail) {
  int independent_failed = 0;
  int correlated_failed = 0;
  int fraction_failed = 0;
  for (std::uint64_t seed = 1; seed <= 100; ++seed) {
    const chains_verdict v = judge_chains(
        {{"x", draws(seed, 4, 100, 0)}, {"y", draws(seed + 1000, 4, 100, 0.6)},
         {"flag", draws(seed + 2000, 4, 100, 0, 0.03)}},
        independent_rule());
    ASSERT_EQ(v.quantities.size(), 3U);
    independent_failed += v.quantities[0].good ? 0 : 1;
    correlated_failed += v.quantities[1].good ? 0 : 1;
    fraction_failed += v.quantities[2].good ? 0 : 1;
    EXPECT_FALSE(v.good);
  }
  EXPECT_LE(independent_failed, 10);
  EXPECT_LE(fraction_failed, 10);
  EXPECT_GE(correlated_failed, 95);
  std::cout << "failed of 100: independent " << independent_failed << ", fraction "
            << fraction_failed << ", correlated " << correlated_failed << '\n';
}

// Family-wise: sets shaped like a run's eight measures (four Gaussian, two
// fractions at 3% and two at 0.3%, 400 draws over 4 and 8 chains), all of
// independent draws, fail about 1 time in 100 over their 24 figures
// together, not 1 in 7 as when each figure is held to its own 1% point.
// More than 4 failures of 100 has a chance of about 1 in 300 at 1%.
TEST(SlowVerdict, IndependentSetsOfEightMeasuresFailAboutOnceIn100) {
  int failed = 0;
  for (const std::size_t chains : {4U, 8U}) {
    for (std::uint64_t set = 1; set <= 50; ++set) {
      std::vector<named_draws> measures;
      const double fractions[] = {0, 0, 0, 0, 0.03, 0.03, 0.003, 0.003};
      for (std::uint64_t m = 0; m < 8; ++m) {
        measures.push_back({std::string(1, static_cast<char>('a' + m)),
                            draws(7000000 + 100 * set + m, chains, 400 / chains, 0,
                                  fractions[m])});
      }
      const chains_verdict v = judge_chains(measures, independent_rule());
      failed += v.good ? 0 : 1;
      for (const std::string& w : v.warnings) {
        EXPECT_NE(w.find(" bound over all "), std::string::npos) << w;
      }
    }
  }
  EXPECT_LE(failed, 4);
  std::cout << "sound sets of eight measures failed: " << failed << " of 100\n";
}

TEST(Verdict, WarningsNameTheQuantityAndTheReference) {
  const chains_verdict v = judge_chains({{"lines", draws(3, 4, 100, 0.8)}}, independent_rule());
  ASSERT_FALSE(v.warnings.empty());
  EXPECT_EQ(v.warnings[0].rfind("lines: ", 0), 0U) << v.warnings[0];
  EXPECT_NE(v.warnings[0].find("what 400 independent draws show 99 times in 100"),
            std::string::npos)
      << v.warnings[0];
  ASSERT_TRUE(v.quantities[0].reference.has_value());
}

// The rule for a walk's chains, with its messages as they were.
TEST(Verdict, ThePerChainRuleAsksForABulkEssOf100PerChain) {
  verdict_rule rule;
  rule.iterations_per_draw = 10;
  const chains_verdict slow = judge_chains({{"arrows", draws(5, 4, 200, 0.9)}}, rule);
  ASSERT_FALSE(slow.good);
  bool bulk = false;
  for (const std::string& w : slow.warnings) {
    bulk |= w.find("arrows: bulk effective sample size ") == 0 &&
            w.find(" is below 100 per chain (400 in all); its autocorrelation time is about ") !=
                std::string::npos;
  }
  EXPECT_TRUE(bulk) << slow.warnings[0];
  EXPECT_FALSE(slow.quantities[0].reference.has_value());
  const chains_verdict fine = judge_chains({{"arrows", draws(6, 4, 1000, 0)}}, rule);
  EXPECT_TRUE(fine.good) << fine.warnings.front();
  EXPECT_EQ(good_verdict_text(rule),
            "every R-hat is at most 1.01 and every bulk effective sample size at least 100 per "
            "chain");
}

TEST(Verdict, AConstantQuantityIsNotedAndTooFewDrawsSayNothing) {
  const chains_verdict v = judge_chains({{"undirected", chain_draws(4, std::vector<double>(50, 0))}},
                                        independent_rule());
  EXPECT_TRUE(v.good);
  ASSERT_EQ(v.notes.size(), 1U);
  EXPECT_EQ(v.notes[0], "undirected is 0 in every kept sample");
  const chains_verdict few = judge_chains({{"x", draws(1, 4, 3, 0)}}, independent_rule());
  EXPECT_FALSE(few.good);
  EXPECT_EQ(few.warnings.at(0), "only 3 samples per chain: nothing can be said; draw more samples");
}

// Two chains of 7 of a kept run on 4 nodes: dag_model's one 0 is the
// middle draw of chain 0, which the split halves leave out, so its R-hat
// and effective sizes read only 1s. Sound samples, which must not fail on
// figures that cannot be read.
TEST(Verdict, AHitOnlyInTheMiddleDrawsIsNotedNotFailed) {
  const chain_draws dag_model = {{1, 1, 1, 0, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}};
  const chain_draws edges = {{5, 4, 3, 3, 2, 1, 4}, {3, 4, 1, 4, 0, 4, 3}};
  const chains_verdict v =
      judge_chains({{"edges", edges}, {"dag_model", dag_model}}, independent_rule());
  EXPECT_TRUE(std::isnan(v.quantities.at(1).c.rhat));
  EXPECT_TRUE(v.good) << (v.warnings.empty() ? "" : v.warnings[0]);
  ASSERT_EQ(v.notes.size(), 1U);
  EXPECT_EQ(v.notes[0].rfind("dag_model: its values that differ are all middle draws", 0), 0U)
      << v.notes[0];
}

TEST(WilsonInterval, HoldsAtTheEndsAndMatchesItsFormula) {
  const struct {
    double p, n, lo, hi;
  } cases[] = {
      {0.0, 400, 0.0, 0.009512},  // no hit: z^2 / (n + z^2)
      {1.0, 400, 0.990488, 1.0},
      {0.5, 100, 0.403832, 0.596168},
      {0.01, 200, 0.002747, 0.035722},
  };
  for (const auto& c : cases) {
    const fraction_interval i = wilson_interval(c.p, c.n);
    EXPECT_NEAR(i.lo, c.lo, 1e-6) << c.p << " of " << c.n;
    EXPECT_NEAR(i.hi, c.hi, 1e-6) << c.p << " of " << c.n;
  }
  EXPECT_TRUE(std::isnan(wilson_interval(0.1, std::nan("")).lo));
  EXPECT_TRUE(std::isnan(wilson_interval(0.1, 0).hi));
}

}  // namespace
