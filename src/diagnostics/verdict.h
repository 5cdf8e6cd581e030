// Whether a set of chains' draws can be trusted: each quantity's R-hat and
// effective sample sizes held either to a fixed rule (plain walks: R-hat at
// most 1.01, a bulk ESS of 100 per chain) or to what as many independent
// draws of the same values show (the independent samples, none of which is
// warm-up). One verdict for every program that gives one, so that a run
// and ombrel-stats on its files say the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/convergence.h"

// What N independent draws of the same values show: the same draws shuffled
// among chains and positions `shuffles` times. shuffle_reference gives each
// figure alone, the 1% point of its bulk and tail ESS and the 99% point of
// its R-hat (or the point `tail` from each end); judge_chains holds the
// figures of all quantities together to bounds that independent draws stay
// within, all at once, 99 times in 100 (see family-wise below). Figures
// beyond them are correlated draws, not bad luck. NaN where no shuffle gives
// the figure (every draw equal; a tail ESS at an end of a discrete range).
struct draw_reference {
  double ess_bulk_low = 0;
  double ess_tail_low = 0;
  double rhat_high = 0;
  std::size_t shuffles = 0;
};

inline constexpr std::size_t reference_shuffles = 200;
inline constexpr std::uint64_t reference_seed = 1;

// The reference of `chains` (equal lengths, at least 4 draws each). The
// shuffles come from a stream of `seed` alone, drawn the same way on every
// platform, so the reference of the same draws is always the same.
// Time: O(S C L log(C L)) for S shuffles of C chains of L draws.
draw_reference shuffle_reference(const chain_draws& chains,
                                 std::size_t shuffles = reference_shuffles,
                                 std::uint64_t seed = reference_seed, double tail = 0.01);

enum class ess_rule : unsigned char {
  per_chain,          // bulk ESS at least ess_per_chain per chain, R-hat at most rhat_limit
  independent_draws,  // bulk and tail ESS at least, R-hat at most, the shuffle reference's
};

struct verdict_rule {
  ess_rule rule = ess_rule::per_chain;
  double rhat_limit = 1.01;
  double ess_per_chain = 100;
  double iterations_per_draw = 1;  // to give autocorrelation times in iterations
  std::size_t shuffles = reference_shuffles;
  std::uint64_t seed = reference_seed;
  // Family-wise: independent draws put some figure of some quantity beyond
  // its bound this often by chance, over all the quantities' figures
  // together. In each shuffle the worst figure, each standardised by the
  // shuffles' mean and sd on a scale where they spread about normally (an
  // ESS as draws / ESS, an R-hat as the cube root of its between-chain
  // part), and the (1 - tail) point of those worst figures bounds every
  // figure of the draws themselves.
  double reference_tail = 0.01;
};

struct named_draws {
  std::string name;
  chain_draws chains;  // equal lengths
};

struct judged_quantity {
  std::string name;
  convergence c;
  bool constant = false;  // every draw equal: nothing to judge
  double tau_iterations = 0;
  // Under ess_rule::independent_draws: the family-wise bounds of its figures.
  std::optional<draw_reference> reference;
  bool good = true;
};

struct chains_verdict {
  std::vector<judged_quantity> quantities;
  std::vector<std::string> warnings;  // one per figure out of bounds, naming the quantity
  std::vector<std::string> notes;     // "undirected is 0 in every kept sample"
  bool good = true;                   // no warning
};

// The verdict on `draws` (each quantity over the same chains). Fewer than 4
// draws per chain is a warning of its own: nothing can be said.
chains_verdict judge_chains(const std::vector<named_draws>& draws, const verdict_rule& rule);

// The sentence that closes a good verdict: "every R-hat is at most 1.01 and
// every bulk effective sample size at least 100 per chain", or, for
// independent draws, what the shuffle reference holds them to.
std::string good_verdict_text(const verdict_rule& rule);

// A 95% interval of a fraction near 0 or 1 that holds with few or no hits:
// Wilson's score interval for `fraction` of `effective` draws (an effective
// sample size; capped by the caller at the number of draws). No hit gives
// [0, z^2 / (n + z^2)]; NaN bounds without an effective size.
struct fraction_interval {
  double lo = 0;
  double hi = 0;
};
fraction_interval wilson_interval(double fraction, double effective, double z = 1.959963985);
