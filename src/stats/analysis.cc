#include "stats/analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

#include "counting/essential_graphs.h"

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

count_estimate estimate_count(const chain_draws& draws, const measure_figures& f,
                              std::string what, std::string basis, long double reference) {
  count_estimate e;
  e.what = std::move(what);
  e.basis = std::move(basis);
  e.reference = reference;
  for (const auto& chain : draws) {
    e.draws += static_cast<std::int64_t>(chain.size());
    for (const double v : chain) e.hits += v != 0 ? 1 : 0;
  }
  e.fraction = f.c.mean;
  e.lo = e.fraction - 1.96 * f.c.mcse_mean;
  e.hi = e.fraction + 1.96 * f.c.mcse_mean;
  if (e.hits < min_class_hits) {
    e.missing = "only " + std::to_string(e.hits) + " of " + std::to_string(e.draws) +
                " samples are " + e.what + ": too few for an estimate";
  } else if (!std::isfinite(f.c.mcse_mean)) {
    e.missing = "no standard error for the fraction of " + e.what;
  } else if (e.lo <= 0) {
    e.missing = "the 95% interval of the fraction of " + e.what +
                " reaches 0, so the count has no upper bound";
  }
  if (e.missing.empty()) {
    e.count = reference / static_cast<long double>(e.fraction);
    e.count_lo = reference / static_cast<long double>(std::min(e.hi, 1.0));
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
    a.warnings.emplace_back("no burn-in tried makes the chains agree: dropping more samples "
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

}  // namespace

long double dag_class_count(int n) {
  const std::string_view digits = essential_graphs_text(n);
  if (digits.empty()) return 0;
  return std::strtold(std::string(digits).c_str(), nullptr);
}

run_analysis analyse(std::int32_t n, std::int32_t n_its, const std::vector<chain_series>& chains,
                     std::int64_t burn_in, const std::string& walk_note) {
  run_analysis a;
  a.n = n;
  a.n_its = n_its;
  std::size_t shortest = std::numeric_limits<std::size_t>::max();
  std::size_t longest = 0;
  for (const chain_series& c : chains) {
    a.chains.push_back(c.label);
    shortest = std::min(shortest, c.sample.size());
    longest = std::max(longest, c.sample.size());
  }
  if (chains.empty()) shortest = 0;
  if (shortest != longest) {
    a.notes.push_back("chains have " + std::to_string(shortest) + " to " +
                      std::to_string(longest) + " samples: each is cut to " +
                      std::to_string(shortest));
  }
  a.burn_in = burn_in < 0 ? static_cast<std::int64_t>(shortest / 2)
                          : std::min<std::int64_t>(burn_in, static_cast<std::int64_t>(shortest));
  a.kept_per_chain = static_cast<std::int64_t>(shortest) - a.burn_in;
  a.suggestion = suggest_burn_in(chains, static_cast<std::int64_t>(shortest), a.burn_in,
                                 rhat_limit);
  advise_on_burn_in(a, chains.size(), shortest);
  if (a.kept_per_chain < 4) {
    a.warnings.push_back("only " + std::to_string(a.kept_per_chain) +
                         " samples per chain after the burn-in: nothing can be said; draw "
                         "more samples");
    return a;
  }
  std::array<chain_draws, measure_count> draws;
  for (std::size_t m = 0; m < measure_count; ++m) {
    for (const chain_series& c : chains) {
      const auto first = c.values[m].begin() + a.burn_in;
      draws[m].emplace_back(first, first + a.kept_per_chain);
    }
    measure_figures f;
    f.name = measure_names[m];
    f.c = assess(draws[m]);
    f.tau_iterations = f.c.tau * n_its;
    f.constant = f.c.sd == 0;
    a.measures.push_back(f);
  }
  const double ess_needed = ess_per_chain_limit * static_cast<double>(chains.size());
  for (const measure_figures& f : a.measures) {
    const std::string name(f.name);
    if (f.constant) {
      a.notes.push_back(name + " is " + format_number(f.c.mean) + " in every kept sample");
      continue;
    }
    if (!(f.c.rhat <= rhat_limit)) {
      a.warnings.push_back(name + ": R-hat " + format_number(f.c.rhat, 4) +
                           " is above " + format_number(rhat_limit, 3) +
                           ": the chains disagree, the walk has not mixed; run longer (more "
                           "iterations between samples, or more samples) and use more chains");
    }
    if (!(f.c.ess_bulk >= ess_needed)) {
      a.warnings.push_back(name + ": bulk effective sample size " + format_number(f.c.ess_bulk) +
                           " is below " + format_number(ess_per_chain_limit) + " per chain (" +
                           format_number(ess_needed) + " in all); its autocorrelation time is "
                           "about " + format_number(f.tau_iterations) +
                           " iterations: draw more samples, or more iterations between them, "
                           "or more chains");
    }
  }
  if (!walk_note.empty()) {
    a.notes.push_back("the walk was " + walk_note +
                      ": its samples are not uniform over all valid graphs, so no number of "
                      "valid graphs is estimated from them");
    return a;
  }
  const std::size_t u = index_of("undirected");
  const long double pairs = static_cast<long double>(n) * (n - 1) / 2;
  a.estimates.push_back(estimate_count(draws[u], a.measures[u], "undirected graphs",
                                       "2^(n(n-1)/2) undirected graphs / their fraction",
                                       std::pow(2.0L, pairs)));
  const long double classes = dag_class_count(n);
  const std::size_t d = index_of("dag_model");
  if (classes > 0) {
    a.estimates.push_back(estimate_count(draws[d], a.measures[d], "DAG models",
                                         "DAG classes on n nodes / the fraction of DAG models",
                                         classes));
  } else {
    a.notes.push_back("the number of DAG classes on " + std::to_string(n) +
                      " nodes is not known here, so no estimate from DAG models");
  }
  return a;
}
