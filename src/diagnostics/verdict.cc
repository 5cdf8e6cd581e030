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

// The figures of every quantity, one row per shuffle: bulk ESS, tail ESS
// and R-hat of quantity q at 3q, 3q + 1, 3q + 2. Each shuffle moves whole samples:
// one arrangement for every quantity, so their ties to one another stay.
using figure_table = std::vector<std::vector<double>>;
constexpr std::size_t figures_per_quantity = 3;

figure_table shuffled_figures(const std::vector<const chain_draws*>& quantities,
                              std::size_t shuffles, std::uint64_t seed) {
  const chain_draws& first = *quantities.front();
  const std::size_t length = first.front().size();
  std::vector<std::size_t> order(first.size() * length);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  split_mix stream{seed};
  chain_draws shuffled(first.size(), std::vector<double>(length));
  figure_table table;
  for (std::size_t s = 0; s < shuffles; ++s) {
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[stream.below(i)]);
    std::vector<double> row;
    for (const chain_draws* q : quantities) {
      for (std::size_t i = 0; i < order.size(); ++i) {
        shuffled[i / length][i % length] = (*q)[order[i] / length][order[i] % length];
      }
      row.push_back(ess_bulk(shuffled));
      row.push_back(ess_tail(shuffled));
      row.push_back(split_rhat_rank(shuffled));
    }
    table.push_back(std::move(row));
  }
  return table;
}

// Each figure on a scale where the shuffles' spread is close to normal and
// larger is worse, so that one worst over all figures is fair to each: an
// ESS as the autocorrelation time it implies (draws / ESS; on ESS itself
// or its log, a rare fraction's skewed figures set the worst and hide a
// correlated Gaussian), an R-hat as the cube root of its between-chain part
// R-hat^2 - (n - 1) / n, a scaled chi-square for split chains of n draws.
double badness(std::size_t figure, double value, double draws, double split_length) {
  if (figure == 2) return std::cbrt(value * value - (split_length - 1) / split_length);
  return draws / value;
}

double from_badness(std::size_t figure, double b, double draws, double split_length) {
  if (figure == 2) {
    return std::sqrt(std::max(0.0, b * b * b + (split_length - 1) / split_length));
  }
  return b > 0 ? draws / b : std::numeric_limits<double>::infinity();
}

struct figure_scale {
  double mean = not_a_number;
  double sd = 0;
  bool spread = false;         // the shuffles differ by more than rounding
  std::vector<double> sorted;  // the shuffles' finite figures, worst first
};

figure_scale scale_of(const figure_table& t, std::size_t f, double draws, double split_length) {
  figure_scale x;
  for (const std::vector<double>& row : t) {
    const double b = badness(f % figures_per_quantity, row[f], draws, split_length);
    if (std::isfinite(b)) x.sorted.push_back(b);
  }
  if (x.sorted.empty()) return x;
  std::sort(x.sorted.begin(), x.sorted.end(), std::greater<>());
  double sum = 0;
  for (const double b : x.sorted) sum += b;
  const auto count = static_cast<double>(x.sorted.size());
  x.mean = sum / count;
  double squares = 0;
  for (const double b : x.sorted) squares += (b - x.mean) * (b - x.mean);
  x.sd = count > 1 ? std::sqrt(squares / (count - 1)) : 0;
  x.spread = x.sd > rounding * std::max(1.0, std::abs(x.mean));
  return x;
}

// How far beyond the shuffles a figure lies, as a normal score: the fitted
// one, (b - mean) / sd, beyond every other arrangement; within their range
// no more than the counted tail allows, since a figure that other shuffles
// reach as well is not rare, however far from the mean (a fraction with two
// hits side by side: a few shuffles in 200, each far out on the fitted
// scale, which would otherwise set the bound for every figure). `others`:
// the shuffles at least as bad besides the arrangement judged. +infinity for
// an infinite R-hat, -infinity (nothing) for NaN.
double score(const figure_scale& x, double b, std::size_t others) {
  if (std::isnan(b)) return -std::numeric_limits<double>::infinity();
  const double fitted = (b - x.mean) / x.sd;
  if (others == 0) return fitted;
  const double counted = static_cast<double>(others + 1) / static_cast<double>(x.sorted.size() + 1);
  return std::min(fitted, normal_quantile(1 - counted));
}

std::size_t at_least(const figure_scale& x, double b) {
  return static_cast<std::size_t>(std::upper_bound(x.sorted.begin(), x.sorted.end(), b,
                                                   std::greater<>()) -
                                  x.sorted.begin());
}

// The worst badness a figure may have at the family-wise score `limit`: the
// fitted point, and no nearer than the shuffles that the counted tail puts
// above the limit (the most extreme one when the limit is beyond 1%).
double bound_of(const figure_scale& x, double limit) {
  if (!x.spread) return x.mean;
  if (std::isnan(limit)) return not_a_number;
  const double alpha = 0.5 * std::erfc(limit / std::sqrt(2.0));
  const auto places = static_cast<double>(x.sorted.size() + 1);
  std::size_t j = 0;
  while (j + 1 < x.sorted.size() && static_cast<double>(j + 2) < alpha * places) ++j;
  return std::max(x.mean + limit * x.sd, x.sorted[j]);
}

// The family-wise bounds of the quantities in `quantities` (each varies):
// in each shuffle the worst score over every figure that spreads, and their
// 99% point (or 1 - `tail`) among the shuffles is how far any figure may
// lie. Independent draws are one arrangement among the shuffles, so all
// their figures stay within it together about 99 times in 100. A figure the
// shuffles do not spread is held to their common value.
std::vector<draw_reference> family_reference(const std::vector<const chain_draws*>& quantities,
                                             const verdict_rule& rule) {
  const figure_table t = shuffled_figures(quantities, rule.shuffles, rule.seed);
  const chain_draws& first = *quantities.front();
  const auto draws = static_cast<double>(first.size() * first.front().size());
  // Splitting drops an odd chain's middle draw: whole halves.
  const std::size_t half = first.front().size() / 2;
  const auto split_length = static_cast<double>(half);
  const std::size_t n_figures = figures_per_quantity * quantities.size();
  if (t.empty()) {
    // No shuffle, no reference: nothing bounds the figures.
    return std::vector<draw_reference>(
        quantities.size(), {not_a_number, not_a_number, not_a_number, rule.shuffles});
  }
  std::vector<figure_scale> scales;
  for (std::size_t f = 0; f < n_figures; ++f) scales.push_back(scale_of(t, f, draws, split_length));
  std::vector<double> worst;
  for (const std::vector<double>& row : t) {
    double w = -std::numeric_limits<double>::infinity();
    for (std::size_t f = 0; f < n_figures; ++f) {
      const figure_scale& x = scales[f];
      if (!x.spread) continue;
      const double b = badness(f % figures_per_quantity, row[f], draws, split_length);
      const std::size_t others = std::isfinite(b) ? at_least(x, b) - 1 : 0;
      w = std::max(w, score(x, b, others));
    }
    worst.push_back(w);
  }
  // The k-th largest, k = floor(tail (S + 1)): an infinite one is kept (a
  // shuffle that gets stuck makes nothing out of bounds).
  const double k = std::floor(rule.reference_tail * static_cast<double>(worst.size() + 1));
  const auto at = std::min(worst.size() - 1, static_cast<std::size_t>(std::max(k, 1.0)) - 1);
  std::nth_element(worst.begin(), worst.begin() + static_cast<std::ptrdiff_t>(at), worst.end(),
                   std::greater<>());
  const double limit = std::isfinite(worst[at]) || worst[at] > 0 ? worst[at] : not_a_number;
  std::vector<draw_reference> out(quantities.size());
  for (std::size_t q = 0; q < quantities.size(); ++q) {
    double bound[figures_per_quantity];
    for (std::size_t i = 0; i < figures_per_quantity; ++i) {
      const double b = bound_of(scales[q * figures_per_quantity + i], limit);
      bound[i] = std::isnan(b) ? not_a_number : from_badness(i, b, draws, split_length);
    }
    out[q] = {bound[0], bound[1], bound[2], rule.shuffles};
  }
  return out;
}

void judge_independent(judged_quantity& q, const verdict_rule& rule, std::size_t n_figures,
                       std::size_t draw_count, chains_verdict& v) {
  const draw_reference& r = *q.reference;
  const std::string beyond = " bound over all " + std::to_string(n_figures) +
                             " figures of the same values shuffled (what " +
                             std::to_string(draw_count) + " independent draws show " +
                             how_often(rule.reference_tail) + "): ";
  const std::string point = format_number(100 * rule.reference_tail, 6) + "%";
  const std::string advice =
      "the kept samples are correlated, not each worth one draw; their autocorrelation time "
      "is about " + format_number(q.tau_iterations) + " iterations against a spacing of " +
      format_number(rule.iterations_per_draw);
  // A figure is NaN only when the draws it reads are all equal although the
  // quantity varies: the values that differ are all middle draws of odd
  // chains, which splitting each chain in halves leaves out (one hit in a
  // few samples). Nothing in them can disagree or be correlated.
  if (std::isnan(q.c.rhat) || std::isnan(q.c.ess_bulk) || std::isnan(q.c.ess_tail)) {
    v.notes.push_back(q.name + ": its values that differ are all middle draws, which splitting "
                      "each chain in halves leaves out, so the figures read without them are "
                      "not judged");
  }
  if (!std::isnan(q.c.rhat) && above(q.c.rhat, r.rhat_high)) {
    v.warnings.push_back(q.name + ": R-hat " + format_number(q.c.rhat, 4) + " is above " +
                         format_number(r.rhat_high, 4) + ", the " + point + beyond +
                         "the chains disagree");
    q.good = false;
  }
  for (const auto& [what, figure, low] :
       {std::tuple<const char*, double, double>{"bulk", q.c.ess_bulk, r.ess_bulk_low},
        {"tail", q.c.ess_tail, r.ess_tail_low}}) {
    // A tail the shuffles cannot measure (an end of a discrete range) is
    // not one the draws can fail.
    if (!std::isfinite(low) || std::isnan(figure)) continue;
    if (below(figure, low)) {
      std::string w = q.name + ": ";
      w += what;
      w.append(" effective sample size ").append(format_number(figure)).append(" is below ");
      w.append(format_number(low)).append(", the ").append(point);
      w.append(beyond).append(advice);
      v.warnings.push_back(std::move(w));
      q.good = false;
    }
  }
}

}  // namespace

draw_reference shuffle_reference(const chain_draws& chains, std::size_t shuffles,
                                 std::uint64_t seed, double tail) {
  const figure_table t = shuffled_figures({&chains}, shuffles, seed);
  std::vector<double> figure[figures_per_quantity];
  for (const std::vector<double>& row : t) {
    for (std::size_t f = 0; f < figures_per_quantity; ++f) figure[f].push_back(row[f]);
  }
  return {low_point(figure[0], tail), low_point(figure[1], tail), high_point(figure[2], tail),
          shuffles};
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
  std::vector<const chain_draws*> varying;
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
      varying.push_back(&d.chains);
    }
    v.quantities.push_back(std::move(q));
  }
  if (!varying.empty()) {
    // One family: every figure of every quantity that varies, held together.
    const std::vector<draw_reference> bounds = family_reference(varying, rule);
    std::size_t next = 0;
    for (judged_quantity& q : v.quantities) {
      if (q.constant) continue;
      q.reference = bounds[next++];
      judge_independent(q, rule, figures_per_quantity * varying.size(),
                        draws.front().chains.size() * length, v);
    }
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
