// How far the spacing that `ombrel --independent` reads can be trusted:
// long chains read whole (the long look) against the same chains cut into
// warm-ups of the mode's shape, each read as the mode reads its spacing,
// with no verdict choosing among them.
//
//   spacing_windows GAP HELD TRACE...
//
// TRACE: one trace file per chain of a plain run, e.g. `ombrel --seed 11
// --chains 8 --trace --no-samples --start random-dag 100 20000 50000
// long/`, recorded at an interval that divides GAP; the first 5% of every
// chain is dropped. GAP and HELD: the warm-up's record interval and the
// draws a chain held at its end (the record's `record_interval`, and its
// `warm_up_iterations` over it). Prints
//   - the long look: each measure's lags by series, in iterations, and the
//     longest of them (the spacing the long look reads);
//   - each warm-up of HELD draws GAP apart, consecutive and apart: the
//     spacing read over the three windows of window_cuts (the largest lag,
//     as the mode keeps it), what set it, and the long look's correlation
//     at that spacing of the series that set the long look's;
//   - the warm-ups' median, least and most, and how many read less than
//     the long look.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/autocorrelation.h"
#include "diagnostics/warm_up.h"
#include "measures/measures.h"

namespace {

// The series of lag_reading, by the names the run's record gives them.
constexpr const char* series_names[] = {"measure", "indicator_5", "indicator_95", "two_states"};

struct chain_trace {
  std::vector<std::vector<double>> columns;  // by measure, in measure_names' order
  double interval = 0;                       // iterations between rows
};

chain_trace read_trace(const char* name) {
  std::ifstream in(name);
  std::string line;
  if (!std::getline(in, line)) {
    std::fprintf(stderr, "spacing_windows: cannot read %s\n", name);
    std::exit(2);
  }
  // The measures' columns follow sample, iteration and accepted.
  chain_trace t;
  t.columns.resize(measure_count);
  std::vector<double> iterations;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string cell;
    std::vector<double> v;
    while (std::getline(row, cell, ',')) v.push_back(std::strtod(cell.c_str(), nullptr));
    if (v.size() != 3 + measure_count) {
      std::fprintf(stderr, "spacing_windows: %s: a row of %zu columns\n", name, v.size());
      std::exit(2);
    }
    iterations.push_back(v[1]);
    for (std::size_t q = 0; q < measure_count; ++q) t.columns[q].push_back(v[3 + q]);
  }
  if (iterations.size() < 2) {
    std::fprintf(stderr, "spacing_windows: %s holds fewer than 2 rows\n", name);
    std::exit(2);
  }
  t.interval = iterations[1] - iterations[0];
  return t;
}

double series_lag(const lag_reading& r, int s) {
  const double lags[] = {r.measure, r.low, r.high, r.two_states};
  return lags[s];
}

struct longest {
  double lag = 0;  // in draws
  std::size_t measure = 0;
  int series = 0;
  std::size_t cut = 0;
};

void keep_longest(longest& l, const lag_reading& r, std::size_t q, std::size_t cut) {
  for (int s = 0; s < 4; ++s) {
    if (series_lag(r, s) > l.lag) l = {series_lag(r, s), q, s, cut};
  }
}

// The series `s` of the draws whose lags are read_lags' (for the two
// states, the draws themselves: their correlogram).
chain_draws series_of(const chain_draws& chains, int s) {
  if (s == 1) return quantile_indicator(chains, 0.05);
  if (s == 2) return quantile_indicator(chains, 0.95);
  return chains;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: spacing_windows GAP HELD TRACE TRACE...\n");
    return 2;
  }
  const double gap = std::strtod(argv[1], nullptr);
  const long held = std::strtol(argv[2], nullptr, 10);
  std::vector<chain_trace> traces;
  for (int a = 3; a < argc; ++a) traces.push_back(read_trace(argv[a]));
  const double interval = traces[0].interval;
  const auto step = static_cast<std::size_t>(std::llround(gap / interval));
  if (held < 8 || step < 1 || std::fmod(gap, interval) != 0) {
    std::fprintf(stderr,
                 "spacing_windows: GAP must be a multiple of the traces' interval (%g), "
                 "HELD at least 8\n",
                 interval);
    return 2;
  }
  std::size_t rows = traces[0].columns[0].size();
  for (const chain_trace& t : traces) rows = std::min(rows, t.columns[0].size());
  const std::size_t from = rows / 20;

  std::vector<chain_draws> look(measure_count);
  for (std::size_t q = 0; q < measure_count; ++q) {
    for (const chain_trace& t : traces) {
      const auto begin = t.columns[q].begin();
      look[q].emplace_back(begin + static_cast<std::ptrdiff_t>(from),
                           begin + static_cast<std::ptrdiff_t>(rows));
    }
  }
  std::printf("long look: %zu chains of %zu rows %g iterations apart (the first %zu dropped)\n",
              traces.size(), rows - from, interval, from);
  longest whole;
  for (std::size_t q = 0; q < measure_count; ++q) {
    const lag_reading r = read_lags(look[q]);
    keep_longest(whole, r, q, 0);
    std::printf("  %-18s", std::string(measure_names.at(q)).c_str());
    for (int s = 0; s < 4; ++s) {
      if (series_lag(r, s) > 0)
        std::printf(" %s %.0f", series_names[s], series_lag(r, s) * interval);
    }
    std::printf("\n");
  }
  const double look_spacing = whole.lag * interval;
  std::printf("  spacing %.0f, set by %s %s\n", look_spacing,
              std::string(measure_names.at(whole.measure)).c_str(), series_names[whole.series]);
  const std::vector<double> rho =
      combined_autocorrelation(series_of(look[whole.measure], whole.series));

  const std::size_t span = static_cast<std::size_t>(held) * step;
  std::vector<double> spacings;
  std::printf("warm-ups of %ld draws %g apart:\n", held, gap);
  for (std::size_t at = from; at + span <= rows; at += span) {
    std::vector<chain_draws> warm(measure_count);
    for (std::size_t q = 0; q < measure_count; ++q) {
      for (const chain_trace& t : traces) {
        std::vector<double> draws;
        for (std::size_t i = at; i < at + span; i += step) draws.push_back(t.columns[q][i]);
        warm[q].push_back(std::move(draws));
      }
    }
    longest l;
    for (std::size_t cut = 0; cut < window_cuts.size(); ++cut) {
      const std::size_t begin = static_cast<std::size_t>(held) / window_cuts.at(cut);
      for (std::size_t q = 0; q < measure_count; ++q) {
        chain_draws window;
        for (const std::vector<double>& c : warm[q]) {
          window.emplace_back(c.begin() + static_cast<std::ptrdiff_t>(begin), c.end());
        }
        keep_longest(l, read_lags(window), q, cut);
      }
    }
    const double spacing = spacing_for(l.lag * gap, gap);
    spacings.push_back(spacing);
    const auto lag = static_cast<std::size_t>(std::llround(spacing / interval));
    std::printf(
        "  from row %zu: spacing %.0f, set by %s %s on the window after 1/%zu; "
        "the long look's correlation there %.3f\n",
        at, spacing, std::string(measure_names.at(l.measure)).c_str(), series_names[l.series],
        window_cuts.at(l.cut), lag < rho.size() ? rho[lag] : NAN);
  }
  if (spacings.empty()) {
    std::fprintf(stderr, "spacing_windows: the traces hold no warm-up of %ld draws %g apart\n",
                 held, gap);
    return 2;
  }
  std::vector<double> sorted = spacings;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t below = static_cast<std::size_t>(
      std::count_if(sorted.begin(), sorted.end(), [&](double s) { return s < look_spacing; }));
  std::printf("%zu warm-ups: median %.0f, from %.0f to %.0f; %zu below the long look's %.0f\n",
              sorted.size(), sorted[sorted.size() / 2], sorted.front(), sorted.back(), below,
              look_spacing);
  return 0;
}
