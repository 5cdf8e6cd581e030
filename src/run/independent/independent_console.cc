/*
 * Turns the state and results of a run into the text a user reads. While chains walk, each verdict
 * is boiled down to two figures and a round count in a shared meter of atomics, and the progress
 * text is built from that meter and the chains' own counters. The meter's sampling flag picks
 * between the warm-up line and the sample line. After the walk, the kept draws are judged and
 * worded, and the closing messages are formatted. Apart from the meter, nothing is kept between
 * calls.
 */
#include "run/independent/independent_console.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "diagnostics/verdict.h"
#include "measures/measures.h"
#include "cli/console/run_report.h"

// Takes the maximum R-hat and the minimum ESS, so one slow measure sets both figures. An undefined
// tail ESS counts as infinity and leaves the bulk figure to decide. If every quantity is constant,
// R-hat stays 0 and ESS infinite, which the progress text shows as 0.
void meter_verdict(independent_meter& meter, const window_verdict& v) {
  double rhat = 0;
  double ess = INFINITY;
  for (const quantity_verdict& q : v.quantities) {
    if (q.constant) continue;
    rhat = std::max(rhat, q.c.rhat);
    ess = std::min({ess, q.c.ess_bulk, std::isnan(q.c.ess_tail) ? INFINITY : q.c.ess_tail});
  }
  meter.worst_rhat.store(rhat, std::memory_order_relaxed);
  meter.least_ess.store(ess, std::memory_order_relaxed);
  meter.rounds.fetch_add(1, std::memory_order_relaxed);
}

std::string independent_progress_text(const independent_meter& meter,
                                      std::span<const chain_progress> chains,
                                      std::int64_t samples,
                                      std::chrono::steady_clock::time_point start) {
  std::int64_t iterations = 0;
  std::int64_t walked = 0;
  for (const chain_progress& c : chains) {
    iterations += c.iterations.load(std::memory_order_relaxed);
    walked += c.walked.load(std::memory_order_relaxed);
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The speed comes from walked, while the per-chain figure below comes from iterations, so the
  // two sums are not interchangeable.
  const double rate = elapsed > 0 ? static_cast<double>(walked) / elapsed : 0;
  std::ostringstream text;
  if (!meter.sampling.load(std::memory_order_relaxed)) {
    const std::int64_t rounds = meter.rounds.load(std::memory_order_relaxed);
    const window_rule rule;
    // The round shown is the one in progress, one past the verdicts counted. Iterations are
    // averaged over the chains: 4.8M over 4 chains reads as 1.2M.
    text << "warm-up round " << rounds + 1 << ": "
         << rate_text(static_cast<double>(iterations) / static_cast<double>(chains.size()))
         << " iterations per chain";
    // Before the first verdict the meter holds only its initial zeros, so R-hat and ESS are left
    // out.
    if (rounds > 0) {
      const double ess = meter.least_ess.load(std::memory_order_relaxed);
      // Fixed notation with precision 0 would print the 1.01 limit as 1, hence the return to
      // default notation before it.
      text << ", R-hat " << std::fixed << std::setprecision(3)
           << meter.worst_rhat.load(std::memory_order_relaxed) << ", ESS "
           << std::setprecision(0) << (std::isfinite(ess) ? ess : 0) << " (until "
           << std::defaultfloat << std::setprecision(6) << rule.rhat_limit << " and "
           << rule.min_ess << ")";
    }
    text << ", " << rate_text(rate) << " it/s, " << clock_text(elapsed) << " elapsed";
    return text.str();
  }
  const std::int64_t left = meter.left_iterations.load(std::memory_order_relaxed);
  // Both the remaining iterations and the rate are totals over the chains, so their quotient is
  // wall time: 9M left at 4.5M it/s is 2 seconds. With no rate yet, a dash avoids dividing by
  // zero.
  text << meter.written.load(std::memory_order_relaxed) << '/' << samples << " samples, "
       << rate_text(rate) << " it/s, " << clock_text(elapsed) << " elapsed, "
       << (rate > 0 ? clock_text(static_cast<double>(left) / rate) : std::string("-")) << " left";
  return text.str();
}

sample_verdict kept_samples_verdict(const std::vector<chain_draws>& kept, std::int64_t spacing,
                                    std::int64_t written) {
  verdict_rule rule;
  rule.rule = ess_rule::independent_draws;
  rule.iterations_per_draw = static_cast<double>(spacing);
  std::vector<named_draws> draws;
  // Draws are paired with names by position, so kept must follow the order of measure_names.
  for (std::size_t m = 0; m < kept.size() && m < measure_count; ++m) {
    draws.push_back({std::string(measure_names[m]), kept[m]});
  }
  const chains_verdict v = judge_chains(draws, rule);
  sample_verdict out;
  out.good = v.good;
  if (v.good) {
    out.text = std::to_string(written) + " samples look good: " + good_verdict_text(rule);
    return out;
  }
  out.text = std::to_string(written) + " samples, NOT GOOD ENOUGH";
  for (std::size_t w = 0; w < v.warnings.size(); ++w) {
    out.text += (w == 0 ? ": " : "; ") + v.warnings[w];
  }
  return out;
}

// The message points back to the verdict's NOT GOOD ENOUGH wording, so that text must be printed
// first and keep the phrase.
std::string verdict_failure_text(std::int64_t written) {
  return "the " + std::to_string(written) +
         " kept samples fail their verdict (NOT GOOD ENOUGH above): they are not each worth "
         "one independent draw. Every sample and the record are written; draw them again with "
         "another --seed, and if that fails too, the spacing is too short for this target "
         "(exit status " + std::to_string(verdict_status) + ")";
}

void print_figures(std::ostream& out, const std::vector<quantity_summary>& qs) {
  out << std::left << std::setw(18) << "measure" << std::right << std::setw(12) << "mean"
      << std::setw(8) << "r_hat" << std::setw(10) << "ess_bulk" << std::setw(10) << "ess_tail"
      << std::setw(16) << "tau_iterations" << '\n';
  for (const quantity_summary& q : qs) {
    out << std::left << std::setw(18) << q.name << std::right << std::fixed
        << std::setprecision(3) << std::setw(12) << q.mean << std::setw(8) << q.rhat
        << std::setprecision(0) << std::setw(10) << q.ess_bulk << std::setw(10) << q.ess_tail
        << std::setw(16) << q.tau_iterations << '\n';
  }
  // Notation and precision stick to the caller's stream, unlike setw, so they are put back to the
  // defaults.
  out << std::defaultfloat << std::setprecision(6);
}

std::string independent_done_line(std::int64_t samples, std::uint32_t chains, double seconds,
                                  double acceptance, const std::string& path) {
  std::ostringstream line;
  line << "Done: " << samples << " samples of " << chains << " chains in " << std::fixed
       << std::setprecision(1) << seconds << " s";
  // A negative acceptance means there is none to show. Fixed notation still holds here, so 0.0612
  // prints as 0.061.
  if (acceptance >= 0) line << ", acceptance " << std::setprecision(3) << acceptance;
  line << "; files in " << files_folder(path);
  return line.str();
}
