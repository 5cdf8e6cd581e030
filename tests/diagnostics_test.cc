// Convergence figures against series whose autocorrelation is known in
// closed form, and the degenerate chains a stuck walk produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/autocorrelation.h"
#include "diagnostics/convergence.h"

namespace {

// Written out: std distributions differ between standard libraries.
double uniform(std::mt19937& gen) { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; }

double normal(std::mt19937& gen) {
  const double u = uniform(gen);
  const double v = uniform(gen);
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
}

// Unit marginal variance, started in equilibrium; rho = 0 gives iid draws.
chain_draws ar1(std::uint32_t seed, std::size_t chains, std::size_t n, double rho) {
  std::mt19937 gen(seed);
  chain_draws out(chains, std::vector<double>(n));
  const double innovation = std::sqrt(1.0 - rho * rho);
  for (std::vector<double>& c : out) {
    double x = normal(gen);
    for (double& v : c) {
      v = x;
      x = rho * x + innovation * normal(gen);
    }
  }
  return out;
}

// States 0 and 1, each kept with probability `stay`; started in equilibrium.
chain_draws two_state(std::uint32_t seed, std::size_t chains, std::size_t n, double stay) {
  std::mt19937 gen(seed);
  chain_draws out(chains, std::vector<double>(n));
  for (std::vector<double>& c : out) {
    bool state = uniform(gen) < 0.5;
    for (double& v : c) {
      v = state ? 1.0 : 0.0;
      if (uniform(gen) >= stay) state = !state;
    }
  }
  return out;
}

double direct_autocorrelation(const std::vector<double>& x, std::size_t lag) {
  const std::size_t n = x.size();
  double mean = 0;
  for (const double v : x) mean += v / static_cast<double>(n);
  const auto acov = [&](std::size_t t) {
    double sum = 0;
    for (std::size_t i = 0; i + t < n; ++i) sum += (x[i] - mean) * (x[i + t] - mean);
    return sum;
  };
  return acov(lag) / acov(0);
}

std::vector<double> correlated_series(std::mt19937& gen, std::size_t n) {
  std::vector<double> x(n);
  double level = 0;
  for (double& v : x) v = level = 0.7 * level + normal(gen) + 3.0;  // off-centre on purpose
  return x;
}

double total_draws(const chain_draws& c) { return static_cast<double>(c.size() * c[0].size()); }

TEST(Autocorrelation, MatchesTheDirectSum) {
  std::mt19937 gen(11);
  // Lengths around powers of two, where the padding changes.
  for (const std::size_t n : {2, 3, 7, 8, 9, 33, 200}) {
    const std::vector<double> x = correlated_series(gen, n);
    const std::vector<double> rho = autocorrelation(x);
    ASSERT_EQ(rho.size(), n);
    for (std::size_t t = 0; t < n; ++t) {
      EXPECT_NEAR(rho[t], direct_autocorrelation(x, t), 1e-12) << n << " lag " << t;
    }
  }
  // Long enough for the transform to work in cache-sized blocks.
  const std::vector<double> x = correlated_series(gen, 40000);
  const std::vector<double> rho = autocorrelation(x);
  for (const std::size_t t : {1, 2, 3, 10, 1000, 16383, 16384, 20000, 39998, 39999}) {
    EXPECT_NEAR(rho[t], direct_autocorrelation(x, t), 1e-12) << "lag " << t;
  }
  EXPECT_TRUE(autocorrelation({}).empty());
  EXPECT_EQ(autocorrelation({4.0}), std::vector<double>{1.0});
  // 0.1 has no exact mean; a rounded centre must not fake a correlation.
  EXPECT_EQ(autocorrelation(std::vector<double>(5, 0.1)), (std::vector<double>{1, 0, 0, 0, 0}));
}

TEST(NormalQuantile, InvertsTheDistributionFunction) {
  for (const double p : {1e-300, 1e-10, 1e-3, 0.02, 0.02425, 0.03, 0.2, 0.5, 0.7, 0.975, 0.999, 1 - 1e-12}) {
    // The smaller tail, compared relatively: that is where errors hide.
    const double x = normal_quantile(p);
    const double tail = 0.5 * std::erfc(std::abs(x) / std::numbers::sqrt2);
    EXPECT_NEAR(tail / std::min(p, 1 - p), 1.0, 1e-12) << p;
    EXPECT_EQ(x < 0, p < 0.5) << p;
  }
  EXPECT_NEAR(normal_quantile(0.975), 1.959963984540054, 1e-14);
  EXPECT_EQ(normal_quantile(0.5), 0.0);
  EXPECT_EQ(normal_quantile(0.0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(normal_quantile(1.0), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(normal_quantile(-0.1)));
  EXPECT_TRUE(std::isnan(normal_quantile(std::numeric_limits<double>::quiet_NaN())));
}

// Independent draws: every ESS near the number of draws, R-hat near 1, and
// the summary's figures consistent with the functions that make them.
TEST(Convergence, IndependentDraws) {
  for (const std::size_t chains : {1, 4}) {
    const chain_draws draws = ar1(21, chains, 16000 / chains, 0.0);
    const double n = total_draws(draws);
    const convergence c = assess(draws);
    EXPECT_NEAR(c.ess_bulk / n, 1.0, 0.15) << chains;
    EXPECT_NEAR(c.ess_mean / n, 1.0, 0.15) << chains;
    EXPECT_NEAR(c.ess_tail / n, 1.0, 0.2) << chains;
    EXPECT_LT(c.rhat, 1.01) << chains;
    EXPECT_NEAR(c.mean, 0.0, 0.05);
    EXPECT_NEAR(c.sd, 1.0, 0.05);
    EXPECT_EQ(c.ess_bulk, ess_bulk(draws));
    EXPECT_EQ(c.ess_tail, ess_tail(draws));
    EXPECT_EQ(c.rhat, split_rhat_rank(draws));
    EXPECT_DOUBLE_EQ(c.mcse_mean, c.sd / std::sqrt(c.ess_mean));
    EXPECT_DOUBLE_EQ(c.tau, n / c.ess_mean);

    // Ranks do not see a monotone map; the raw draws' ESS does.
    chain_draws skewed = draws;
    for (std::vector<double>& ch : skewed) {
      for (double& v : ch) v = std::exp(2.0 * v);
    }
    EXPECT_NEAR(ess_bulk(skewed), c.ess_bulk, 1e-9 * n);
    EXPECT_NEAR(ess_tail(skewed), c.ess_tail, 1e-9 * n);
    EXPECT_GT(std::abs(ess_mean(skewed) - c.ess_mean), 1e-3 * n);
  }
}

// ESS = N (1 - rho) / (1 + rho) for AR(1) and for a symmetric two-state
// chain with stay probability s (rho = 2s - 1, lag t correlation rho^t);
// the two-state chain's ties must be ranked as ties.
TEST(Convergence, KnownAutocorrelation) {
  struct series {
    std::string name;
    chain_draws draws;
    double rho;
  };
  const std::vector<series> cases = {
      {"ar1 0.5", ar1(31, 4, 50000, 0.5), 0.5},
      {"ar1 0.9", ar1(32, 4, 50000, 0.9), 0.9},
      {"two-state 0.8", two_state(33, 4, 50000, 0.8), 0.6},
      {"two-state 0.95", two_state(34, 4, 50000, 0.95), 0.9},
  };
  for (const series& s : cases) {
    const double n = total_draws(s.draws);
    const double expected = n * (1 - s.rho) / (1 + s.rho);
    const convergence c = assess(s.draws);
    EXPECT_NEAR(c.ess_mean / expected, 1.0, 0.1) << s.name;
    EXPECT_NEAR(c.ess_bulk / expected, 1.0, 0.1) << s.name;
    EXPECT_NEAR(c.tau / ((1 + s.rho) / (1 - s.rho)), 1.0, 0.1) << s.name;
    EXPECT_LT(c.rhat, 1.01) << s.name;
  }
}

TEST(Convergence, ChainsThatDisagree) {
  struct disagreement {
    std::string name;
    double shift;  // of the last chain's mean
    double scale;  // of the last chain's spread, caught by the folded draws
    double drift;  // across each chain, caught by splitting it
    double at_least;
  };
  // A drift of one sd puts the halves' means 0.5 apart, R-hat about
  // sqrt(1 + 0.071 / 1.02) = 1.034; unsplit chains would give about 1.
  const std::vector<disagreement> cases = {
      {"shifted", 1.0, 1.0, 0.0, 1.05},
      {"wider", 0.0, 3.0, 0.0, 1.05},
      {"drifting", 0.0, 1.0, 1.0, 1.02},
  };
  for (const disagreement& d : cases) {
    chain_draws draws = ar1(41, 4, 1000, 0.0);
    for (std::vector<double>& c : draws) {
      for (std::size_t i = 0; i < c.size(); ++i) c[i] += d.drift * static_cast<double>(i) / 1000.0;
    }
    for (double& v : draws.back()) v = d.shift + d.scale * v;
    const double r = split_rhat_rank(draws);
    EXPECT_GT(r, d.at_least) << d.name;
  }
}

// A walk that never leaves its start: identical draws give NaN, chains stuck
// apart give +infinity, and both are told apart from a converged quantity.
TEST(Convergence, StuckChains) {
  const double inf = std::numeric_limits<double>::infinity();
  const convergence same = assess(chain_draws(4, std::vector<double>(100, 0.1)));
  EXPECT_EQ(same.mean, 0.1);
  EXPECT_EQ(same.sd, 0.0);
  EXPECT_TRUE(std::isnan(same.rhat));
  EXPECT_TRUE(std::isnan(same.ess_bulk));
  EXPECT_TRUE(std::isnan(same.ess_tail));
  EXPECT_TRUE(std::isnan(same.ess_mean));
  EXPECT_TRUE(std::isnan(same.mcse_mean));

  const std::vector<chain_draws> apart = {
      {std::vector<double>(100, 0.0), std::vector<double>(100, 0.0), std::vector<double>(100, 1.0),
       std::vector<double>(100, 1.0)},
      {std::vector<double>(101, 2.0), std::vector<double>(101, 3.0)},
  };
  for (const chain_draws& draws : apart) {
    const convergence c = assess(draws);
    EXPECT_EQ(c.rhat, inf);
    // The chains hold one draw's worth of information each.
    EXPECT_NEAR(c.ess_bulk, static_cast<double>(draws.size()), 0.1);
    EXPECT_NEAR(c.ess_mean, static_cast<double>(draws.size()), 0.1);
    EXPECT_NEAR(c.ess_tail, static_cast<double>(draws.size()), 0.1);
  }
  // One chain jumping at its midpoint is stuck in each half.
  EXPECT_EQ(split_rhat_rank({{0, 0, 0, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}), inf);
  // One chain stuck among moving ones: finite, but flagged.
  chain_draws mixed = two_state(51, 4, 1000, 0.8);
  mixed[0].assign(1000, 1.0);
  const double r = split_rhat_rank(mixed);
  EXPECT_TRUE(std::isfinite(r));
  EXPECT_GT(r, 1.01);
}

// An indicator of a balanced coin: its 95% indicator never varies and must
// not blank the tail ESS, which then is the 5% indicator's, the draws' own.
TEST(Convergence, TailOfAnIndicator) {
  const chain_draws draws = two_state(61, 4, 20000, 0.8);
  EXPECT_NEAR(ess_tail(draws) / ess_mean(draws), 1.0, 1e-9);
}

// Pairs x, -x: the mean is exact, and the cap M N log10(M N) applies.
TEST(Convergence, AntitheticChainsAreCapped) {
  chain_draws draws = ar1(71, 4, 1000, 0.0);
  for (std::vector<double>& c : draws) {
    for (std::size_t i = 1; i < c.size(); i += 2) c[i] = -c[i - 1];
  }
  const double n = total_draws(draws);
  EXPECT_NEAR(ess_mean(draws), n * std::log10(n), 1e-9 * n);
  EXPECT_NEAR(ess_bulk(draws), n * std::log10(n), 1e-9 * n);
}

TEST(Convergence, TooFewOrBadDraws) {
  const std::vector<chain_draws> unusable = {
      {},
      {{}, {}},
      {{1, 2, 3}, {2, 3, 4}},
      {{1, 2, std::numeric_limits<double>::quiet_NaN(), 4, 5}, {1, 2, 3, 4, 5}},
  };
  for (const chain_draws& draws : unusable) {
    const convergence c = assess(draws);
    EXPECT_TRUE(std::isnan(c.rhat));
    EXPECT_TRUE(std::isnan(c.ess_bulk));
    EXPECT_TRUE(std::isnan(c.ess_tail));
    EXPECT_TRUE(std::isnan(c.ess_mean));
    EXPECT_TRUE(std::isnan(c.tau));
  }
  EXPECT_EQ(assess({{1, 2, 3}, {2, 3, 4}}).mean, 2.5);

  const chain_draws ragged = {{1, 2, 3, 4, 5}, {1, 2, 3, 4}};
  EXPECT_THROW(assess(ragged), std::invalid_argument);
  EXPECT_THROW(split_rhat_rank(ragged), std::invalid_argument);
  EXPECT_THROW(ess_bulk(ragged), std::invalid_argument);
  EXPECT_THROW(ess_tail(ragged), std::invalid_argument);
  EXPECT_THROW(ess_mean(ragged), std::invalid_argument);
  EXPECT_THROW(effective_sample_size(ragged), std::invalid_argument);
  EXPECT_THROW(assess({{1, 2}, {1, 2, 3, 4}}), std::invalid_argument);
}

// An odd chain loses its middle draw when split.
TEST(Convergence, OddChainsDropTheirMiddleDraw) {
  chain_draws odd = ar1(81, 3, 501, 0.3);
  chain_draws even = odd;
  for (std::vector<double>& c : odd) c[250] = 1e6;  // would dominate if kept
  for (std::vector<double>& c : even) c.erase(c.begin() + 250);
  EXPECT_DOUBLE_EQ(ess_mean(odd), ess_mean(even));
  EXPECT_DOUBLE_EQ(ess_bulk(odd), ess_bulk(even));
}

}  // namespace

namespace {

chain_draws shifted(chain_draws draws, double by) {
  for (std::vector<double>& c : draws) {
    for (double& v : c) v += by;
  }
  return draws;
}

// Integer draws of a narrow range (a trace's counts and flags) are ranked
// by counting, others by sorting: shifted by a half, the same draws keep
// their ranks and take the other way, and every figure of the ranks must
// come out the same to the last bit.
TEST(Convergence, CountedRanksAreTheSortedOnes) {
  chain_draws counts = ar1(91, 4, 1001, 0.6);  // odd: the middle draw dropped
  for (std::vector<double>& c : counts) {
    for (double& v : c) v = std::round(3 * v);  // negative too
  }
  chain_draws outlier = two_state(92, 3, 400, 0.7);
  outlier[1][7] = 3;  // a lone value far above the others' range
  const std::vector<std::pair<const char*, chain_draws>> cases = {
      {"indicator", two_state(93, 4, 2000, 0.8)},
      {"counts", counts},
      {"an outlier", outlier},
      {"stuck apart", {std::vector<double>(50, 2.0), std::vector<double>(50, 3.0)}},
  };
  for (const auto& [name, draws] : cases) {
    const chain_draws half = shifted(draws, 0.5);
    EXPECT_EQ(split_rhat_rank(draws), split_rhat_rank(half)) << name;
    EXPECT_EQ(ess_bulk(draws), ess_bulk(half)) << name;
    EXPECT_TRUE(std::isfinite(ess_bulk(draws)) || std::string(name) == "stuck apart") << name;
  }
}

// The check that stops at a bulk R-hat above the limit answers as the
// R-hat itself, on chains that agree, disagree in either part or cannot
// be judged.
TEST(Convergence, RhatAtMostAnswersAsTheRhat) {
  chain_draws apart = ar1(95, 4, 1000, 0.0);
  for (double& v : apart[0]) v += 1;  // the bulk R-hat sees it
  chain_draws wider = ar1(96, 4, 1000, 0.0);
  for (double& v : wider[0]) v *= 3;  // the folded one sees it
  const std::vector<std::pair<const char*, chain_draws>> cases = {
      {"agreeing", ar1(94, 4, 1000, 0.0)},
      {"apart", apart},
      {"wider", wider},
      {"stuck apart", {std::vector<double>(50, 2.0), std::vector<double>(50, 3.0)}},
      {"all equal", chain_draws(3, std::vector<double>(40, 1.0))},
      {"too few", {{1, 2, 3}, {2, 3, 4}}},
  };
  for (const auto& [name, draws] : cases) {
    const double r = split_rhat_rank(draws);
    for (const double limit : {1.001, 1.01, 1.1, 10.0}) {
      EXPECT_EQ(split_rhat_rank_at_most(draws, limit), r <= limit) << name << ", " << limit;
    }
  }
}

}  // namespace
