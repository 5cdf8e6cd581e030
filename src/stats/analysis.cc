#include "stats/analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "measures/counting/essential_graphs.h"

namespace {

std::size_t index_of(std::string_view name) {
  for (std::size_t m = 0; m < measure_count; ++m) {
    if (measure_names[m] == name) return m;
  }
  return measure_count;
}

std::string format_number(double v, int precision = 3) {
  std::ostringstream s;
  s.precision(precision);
  s << v;
  return s.str();
}

bool is_indicator(std::string_view name) {
  return name == "undirected" || name == "directed" || name == "dag_model";
}

// The draws an indicator's fraction is worth: its own effective size, at
// most the number of draws; for one that never changes, the draws
// themselves when they are independent samples, else the smallest bulk
// effective size of the measures that vary (what the walk's slowest
// measure is worth).
double indicator_effective(const measure_figures& f, const std::vector<measure_figures>& all,
                           double draws, bool independent) {
  if (!f.constant) return std::min(f.c.ess_mean, draws);
  if (independent) return draws;
  double smallest = std::numeric_limits<double>::quiet_NaN();
  for (const measure_figures& g : all) {
    if (!g.constant && std::isfinite(g.c.ess_bulk) && !(g.c.ess_bulk >= smallest)) {
      smallest = g.c.ess_bulk;
    }
  }
  return std::min(smallest, draws);
}

count_estimate estimate_count(const chain_draws& draws, const measure_figures& f, std::string what,
                              std::string basis, long double reference) {
  count_estimate e;
  e.what = std::move(what);
  e.basis = std::move(basis);
  e.reference = reference;
  for (const auto& chain : draws) {
    e.draws += static_cast<std::int64_t>(chain.size());
    for (const double v : chain) e.hits += v != 0 ? 1 : 0;
  }
  e.fraction = f.c.mean;
  e.lo = f.interval ? f.interval->lo : std::numeric_limits<double>::quiet_NaN();
  e.hi = f.interval ? f.interval->hi : std::numeric_limits<double>::quiet_NaN();
  if (!std::isfinite(e.hi) || !std::isfinite(e.lo)) {
    e.missing = "no effective sample size for the fraction of " + e.what;
  } else if (e.hits == 0) {
    // The fraction's upper bound still bounds the count from below.
    e.count_lo = reference / static_cast<long double>(e.hi);
    e.missing = "none of the " + std::to_string(e.draws) + " samples is among the " + e.what +
                ": their fraction is at most " + format_number(e.hi, 3) +
                " (95%), so the count is at least " +
                format_number(static_cast<double>(e.count_lo), 4);
  }
  if (e.missing.empty()) {
    e.count = reference / static_cast<long double>(e.fraction);
    e.count_lo = reference / static_cast<long double>(e.hi);
    e.count_hi = reference / static_cast<long double>(e.lo);
  }
  return e;
}

// What the burn-in the chains suggest says of the one in use: too short is
// a reason not to trust the figures; much longer wastes samples.
void advise_on_burn_in(run_analysis& a, std::size_t chains, std::size_t length) {
  if (!a.suggestion) {
    if (chains > 1) {
      a.notes.push_back("no burn-in is suggested for chains of " + std::to_string(length) +
                        " samples: one would leave fewer than " +
                        std::to_string(min_kept_for_suggestion));
    }
    return;
  }
  const burn_in_suggestion& s = *a.suggestion;
  const std::string in_use = std::to_string(a.burn_in);
  if (!s.burn_in) {
    a.warnings.emplace_back(
        "no burn-in tried makes the chains agree: dropping more samples "
        "will not help; run longer (more iterations between samples, or "
        "more samples)");
    return;
  }
  const std::string suggested = std::to_string(*s.burn_in);
  if (*s.burn_in > a.burn_in) {
    a.warnings.push_back("the burn-in in use (" + in_use +
                         " samples) is too short: the chains agree only after " + suggested +
                         " of " + std::to_string(length) +
                         "; run ombrel-stats again with --burn-in " + suggested);
  }
  // A suggestion shorter than the burn-in in use is not offered as one to
  // take: ranks hardly see rare excursions far out, and on 100 nodes the
  // chains agreed by R-hat 3000 samples before their spread settled.
}

// Each chain's iterations between samples: its own, else the run's.
std::vector<std::int32_t> spacings_of(const std::vector<chain_series>& chains, std::int32_t n_its) {
  std::vector<std::int32_t> spacings;
  spacings.reserve(chains.size());
  for (const chain_series& c : chains) spacings.push_back(c.n_its > 0 ? c.n_its : n_its);
  return spacings;
}

// Which chains have which spacing, and what the times in iterations mean.
std::string spacings_note(const run_analysis& a, double mean) {
  std::map<std::int32_t, std::vector<std::string>> by_spacing;
  for (std::size_t c = 0; c < a.spacings.size(); ++c) {
    by_spacing[a.spacings[c]].push_back(a.chains[c]);
  }
  std::string note = "the chains' spacings differ, each measured by its own run's warm-up:";
  for (const auto& [spacing, labels] : by_spacing) {
    note += (spacing == by_spacing.begin()->first ? " " : "; ") + std::to_string(spacing) + " (";
    for (std::size_t k = 0; k < labels.size(); ++k) note += (k ? ", " : "") + labels[k];
    note += ')';
  }
  return note +
         " iterations between samples; autocorrelation times in iterations are those "
         "in samples times the mean spacing, " +
         format_number(mean, 6);
}

}  // namespace

long double dag_class_count(int n) {
  const std::string_view digits = essential_graphs_text(n);
  if (digits.empty()) return 0;
  return std::strtold(std::string(digits).c_str(), nullptr);
}

run_analysis analyse(std::int32_t n, std::int32_t n_its, const std::vector<chain_series>& chains,
                     std::int64_t burn_in, const std::string& walk_note) {
  analysis_setup setup;
  setup.walk_note = walk_note;
  return analyse(n, n_its, chains, burn_in, setup);
}

namespace {

// Every chain cut to the shortest (a note says so when they differ): the
// samples per chain.
std::size_t cut_to_shortest(run_analysis& a, const std::vector<chain_series>& chains) {
  std::size_t shortest = std::numeric_limits<std::size_t>::max();
  std::size_t longest = 0;
  for (const chain_series& c : chains) {
    shortest = std::min(shortest, c.sample.size());
    longest = std::max(longest, c.sample.size());
  }
  if (chains.empty()) shortest = 0;
  if (shortest != longest) {
    a.notes.push_back("chains have " + std::to_string(shortest) + " to " + std::to_string(longest) +
                      " samples: each is cut to " + std::to_string(shortest));
  }
  return shortest;
}

// The chains' iterations between samples, shared or each its own (a note
// says so): the iterations a draw stands for, their mean when they differ.
double read_spacings(run_analysis& a, const std::vector<chain_series>& chains, std::int32_t n_its) {
  const std::vector<std::int32_t> spacings = spacings_of(chains, n_its);
  if (spacings.empty()) return n_its;
  if (std::all_of(spacings.begin(), spacings.end(),
                  [&](std::int32_t s) { return s == spacings.front(); })) {
    a.n_its = spacings.front();
    return spacings.front();
  }
  a.n_its = 0;
  a.spacings = spacings;
  double mean = 0;
  for (const std::int32_t s : spacings) mean += s;
  mean /= static_cast<double>(spacings.size());
  a.notes.push_back(spacings_note(a, mean));
  return mean;
}

// The burn-in in use (the one given, else the default) and the samples
// kept after it; for a walk's chains the burn-in they suggest.
void choose_burn_in(run_analysis& a, const std::vector<chain_series>& chains, std::int64_t burn_in,
                    bool independent, std::size_t shortest) {
  const std::int64_t default_burn_in = independent ? 0 : static_cast<std::int64_t>(shortest / 2);
  a.burn_in = burn_in < 0 ? default_burn_in
                          : std::min<std::int64_t>(burn_in, static_cast<std::int64_t>(shortest));
  if (independent && burn_in < 0) {
    a.notes.emplace_back(
        "independent samples (their record says so): none is warm-up, so no "
        "burn-in is dropped");
  }
  a.kept_per_chain = static_cast<std::int64_t>(shortest) - a.burn_in;
  if (!independent) {
    a.suggestion =
        suggest_burn_in(chains, static_cast<std::int64_t>(shortest), a.burn_in, rhat_limit);
    advise_on_burn_in(a, chains.size(), shortest);
  }
}

// Every measure's kept draws, chain by chain, judged by `rule`, with the
// intervals of the indicators' fractions: the draws judged.
std::vector<named_draws> judge_measures(run_analysis& a, const std::vector<chain_series>& chains,
                                        const verdict_rule& rule, bool independent) {
  std::vector<named_draws> draws;
  for (std::size_t m = 0; m < measure_count; ++m) {
    named_draws d;
    d.name = std::string(measure_names[m]);
    for (const chain_series& c : chains) {
      const auto first = c.values[m].begin() + a.burn_in;
      d.chains.emplace_back(first, first + a.kept_per_chain);
    }
    draws.push_back(std::move(d));
  }
  const chains_verdict v = judge_chains(draws, rule);
  for (std::size_t m = 0; m < measure_count; ++m) {
    measure_figures f;
    f.name = measure_names[m];
    f.c = v.quantities[m].c;
    f.tau_iterations = v.quantities[m].tau_iterations;
    f.constant = v.quantities[m].constant;
    f.reference = v.quantities[m].reference;
    a.measures.push_back(f);
  }
  const double all_draws =
      static_cast<double>(a.kept_per_chain) * static_cast<double>(chains.size());
  for (measure_figures& f : a.measures) {
    if (!is_indicator(f.name)) continue;
    f.effective = indicator_effective(f, a.measures, all_draws, independent);
    f.interval = wilson_interval(f.c.mean, f.effective);
  }
  a.notes.insert(a.notes.end(), v.notes.begin(), v.notes.end());
  a.warnings.insert(a.warnings.end(), v.warnings.begin(), v.warnings.end());
  return draws;
}

// The number of valid graphs on n nodes from the fractions of undirected
// graphs and of DAG models (the latter where the DAG classes are known).
void estimate_counts(run_analysis& a, const std::vector<named_draws>& draws, std::int32_t n) {
  const std::size_t u = index_of("undirected");
  const long double pairs = static_cast<long double>(n) * (n - 1) / 2;
  a.estimates.push_back(estimate_count(draws[u].chains, a.measures[u], "undirected graphs",
                                       "2^(n(n-1)/2) undirected graphs / their fraction",
                                       std::pow(2.0L, pairs)));
  const long double classes = dag_class_count(n);
  const std::size_t d = index_of("dag_model");
  if (classes > 0) {
    a.estimates.push_back(estimate_count(draws[d].chains, a.measures[d], "DAG models",
                                         "DAG classes on n nodes / the fraction of DAG models",
                                         classes));
  } else {
    a.notes.push_back("the number of DAG classes on " + std::to_string(n) +
                      " nodes is not known here, so no estimate from DAG models");
  }
}

}  // namespace

run_analysis analyse(std::int32_t n, std::int32_t n_its, const std::vector<chain_series>& chains,
                     std::int64_t burn_in, const analysis_setup& setup) {
  run_analysis a;
  a.n = n;
  a.n_its = n_its;
  a.independent = setup.independent;
  for (const chain_series& c : chains) a.chains.push_back(c.label);
  verdict_rule rule;
  rule.rule = setup.independent ? ess_rule::independent_draws : ess_rule::per_chain;
  rule.rhat_limit = rhat_limit;
  rule.ess_per_chain = ess_per_chain_limit;
  rule.iterations_per_draw = read_spacings(a, chains, n_its);
  const std::size_t shortest = cut_to_shortest(a, chains);
  choose_burn_in(a, chains, burn_in, setup.independent, shortest);
  a.verdict_text = good_verdict_text(rule);
  if (a.kept_per_chain < 4) {
    a.warnings.push_back("only " + std::to_string(a.kept_per_chain) +
                         " samples per chain after the burn-in: nothing can be said; draw "
                         "more samples");
    return a;
  }
  const std::vector<named_draws> draws = judge_measures(a, chains, rule, setup.independent);
  if (!setup.walk_note.empty()) {
    a.notes.push_back("the walk was " + setup.walk_note +
                      ": its samples are not uniform over all valid graphs, so no number of "
                      "valid graphs is estimated from them");
    return a;
  }
  if (setup.target_known) estimate_counts(a, draws, n);
  return a;
}
