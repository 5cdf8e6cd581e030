#include "diagnostics/verdict.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <tuple>

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

std::string format_number(double v, int precision = 3) {
  std::ostringstream s;
  s.precision(precision);
  s << v;
  return s.str();
}

// SplitMix64: a stream defined here, bit for bit, so that the shuffles and
// so the reference are the same whatever the standard library.
struct split_mix {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in 0 .. bound - 1, without the bias of a plain modulo.
  std::uint64_t below(std::uint64_t bound) {
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                std::numeric_limits<std::uint64_t>::max() % bound;
    for (;;) {
      const std::uint64_t x = next();
      if (x < limit) return x % bound;
    }
  }
};

// The k-th smallest of the S finite values of `x`, k = floor(tail (S + 1))
// (at least the first): a draw of the same law falls below it with a chance
// of k / (S + 1), at most `tail`; the 2nd of 200 for the 1% point. NaN
// when none is finite.
double low_point(std::vector<double> x, double tail) {
  std::erase_if(x, [](double v) { return !std::isfinite(v); });
  if (x.empty()) return not_a_number;
  const double k = std::floor(tail * static_cast<double>(x.size() + 1));
  const auto at = std::min(x.size() - 1, static_cast<std::size_t>(std::max(k, 1.0)) - 1);
  std::nth_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(at), x.end());
  return x[at];
}

double high_point(std::vector<double> x, double tail) {
  for (double& v : x) v = -v;
  return -low_point(std::move(x), tail);
}

// Beyond a point by more than rounding: the draws themselves are one of
// the arrangements the shuffles try (a single hit gives the same R-hat
// wherever it falls), and their figure may differ from the point only in
// the last bits.
constexpr double rounding = 1e-9;
bool below(double figure, double low) { return !(figure >= low * (1 - rounding)); }
bool above(double figure, double high) { return !(figure <= high * (1 + rounding)); }

bool all_equal(const chain_draws& chains) {
  for (const auto& chain : chains) {
    for (const double v : chain) {
      if (v != chains.front().front()) return false;
    }
  }
  return true;
}

// "99 times in 100" for a tail of 0.01, else "99.9% of the time".
std::string how_often(double tail) {
  if (tail == 0.01) return "99 times in 100";
  return format_number(100 - 100 * tail, 6) + "% of the time";
}

std::string point_name(double percent) { return format_number(percent, 6) + "% point"; }

void judge_per_chain(judged_quantity& q, const verdict_rule& rule, std::size_t chains,
                     chains_verdict& v) {
  const double needed = rule.ess_per_chain * static_cast<double>(chains);
  if (!(q.c.rhat <= rule.rhat_limit)) {
    v.warnings.push_back(q.name + ": R-hat " + format_number(q.c.rhat, 4) + " is above " +
                         format_number(rule.rhat_limit, 3) +
                         ": the chains disagree, the walk has not mixed; run longer (more "
                         "iterations between samples, or more samples) and use more chains");
    q.good = false;
  }
  if (!(q.c.ess_bulk >= needed)) {
    v.warnings.push_back(q.name + ": bulk effective sample size " + format_number(q.c.ess_bulk) +
                         " is below " + format_number(rule.ess_per_chain) + " per chain (" +
                         format_number(needed) + " in all); its autocorrelation time is about " +
                         format_number(q.tau_iterations) +
                         " iterations: draw more samples, or more iterations between them, or "
                         "more chains");
    q.good = false;
  }
}

void judge_independent(judged_quantity& q, const chain_draws& chains, const verdict_rule& rule,
                       chains_verdict& v) {
  q.reference = shuffle_reference(chains, rule.shuffles, rule.seed, rule.reference_tail);
  const draw_reference& r = *q.reference;
  const std::string draws = std::to_string(chains.size() * chains.front().size());
  const std::string beyond = " of the same values shuffled (what " + draws +
                             " independent draws show " + how_often(rule.reference_tail) + "): ";
  const std::string advice =
      "the kept samples are correlated, not each worth one draw; their autocorrelation time "
      "is about " + format_number(q.tau_iterations) + " iterations against a spacing of " +
      format_number(rule.iterations_per_draw);
  if (above(q.c.rhat, r.rhat_high)) {
    v.warnings.push_back(q.name + ": R-hat " + format_number(q.c.rhat, 4) +
                         " is above " + format_number(r.rhat_high, 4) + ", the " +
                         point_name(100 - 100 * rule.reference_tail) + beyond +
                         "the chains disagree");
    q.good = false;
  }
  for (const auto& [what, figure, low] :
       {std::tuple<const char*, double, double>{"bulk", q.c.ess_bulk, r.ess_bulk_low},
        {"tail", q.c.ess_tail, r.ess_tail_low}}) {
    // A tail the shuffles cannot measure (an end of a discrete range) is
    // not one the draws can fail.
    if (!std::isfinite(low)) continue;
    if (below(figure, low)) {
      std::string w = q.name + ": ";
      w += what;
      w.append(" effective sample size ").append(format_number(figure)).append(" is below ");
      w.append(format_number(low)).append(", the ").append(point_name(100 * rule.reference_tail));
      w.append(beyond).append(advice);
      v.warnings.push_back(std::move(w));
      q.good = false;
    }
  }
}

}  // namespace

draw_reference shuffle_reference(const chain_draws& chains, std::size_t shuffles,
                                 std::uint64_t seed, double tail) {
  draw_reference r;
  r.shuffles = shuffles;
  std::vector<double> all;
  for (const auto& c : chains) all.insert(all.end(), c.begin(), c.end());
  const std::size_t length = chains.empty() ? 0 : chains.front().size();
  std::vector<double> bulk, tail_ess, rhat;
  split_mix stream{seed};
  chain_draws shuffled(chains.size(), std::vector<double>(length));
  for (std::size_t s = 0; s < shuffles; ++s) {
    for (std::size_t i = all.size(); i > 1; --i) std::swap(all[i - 1], all[stream.below(i)]);
    for (std::size_t k = 0; k < chains.size(); ++k) {
      std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(k * length), length,
                  shuffled[k].begin());
    }
    bulk.push_back(ess_bulk(shuffled));
    tail_ess.push_back(ess_tail(shuffled));
    rhat.push_back(split_rhat_rank(shuffled));
  }
  r.ess_bulk_low = low_point(bulk, tail);
  r.ess_tail_low = low_point(tail_ess, tail);
  r.rhat_high = high_point(rhat, tail);
  return r;
}

chains_verdict judge_chains(const std::vector<named_draws>& draws, const verdict_rule& rule) {
  chains_verdict v;
  const std::size_t length =
      draws.empty() || draws.front().chains.empty() ? 0 : draws.front().chains.front().size();
  if (length < 4) {
    v.warnings.push_back("only " + std::to_string(length) +
                         " samples per chain: nothing can be said; draw more samples");
    v.good = false;
    return v;
  }
  for (const named_draws& d : draws) {
    judged_quantity q;
    q.name = d.name;
    q.c = assess(d.chains);
    q.tau_iterations = q.c.tau * rule.iterations_per_draw;
    q.constant = all_equal(d.chains);
    if (q.constant) {
      v.notes.push_back(q.name + " is " + format_number(q.c.mean) + " in every kept sample");
    } else if (rule.rule == ess_rule::per_chain) {
      judge_per_chain(q, rule, d.chains.size(), v);
    } else {
      judge_independent(q, d.chains, rule, v);
    }
    v.quantities.push_back(std::move(q));
  }
  v.good = v.warnings.empty();
  return v;
}

std::string good_verdict_text(const verdict_rule& rule) {
  if (rule.rule == ess_rule::per_chain) {
    return "every R-hat is at most " + format_number(rule.rhat_limit, 3) +
           " and every bulk effective sample size at least " +
           format_number(rule.ess_per_chain) + " per chain";
  }
  return "every R-hat, bulk and tail effective sample size is within what as many "
         "independent draws of the same values show " + how_often(rule.reference_tail) + " (" +
         std::to_string(rule.shuffles) + " shuffles)";
}

fraction_interval wilson_interval(double fraction, double effective, double z) {
  if (!(effective > 0) || !std::isfinite(effective) || !std::isfinite(fraction)) {
    return {not_a_number, not_a_number};
  }
  const double p = std::clamp(fraction, 0.0, 1.0);
  const double z2 = z * z;
  const double denominator = 1 + z2 / effective;
  const double centre = (p + z2 / (2 * effective)) / denominator;
  const double half =
      z * std::sqrt(p * (1 - p) / effective + z2 / (4 * effective * effective)) / denominator;
  // At 0 and 1 hits the bounds are exact ends: no rounding past them.
  return {p == 0 ? 0.0 : std::max(0.0, centre - half), p == 1 ? 1.0 : std::min(1.0, centre + half)};
}
