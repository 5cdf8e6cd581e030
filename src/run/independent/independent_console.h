// What a run of independent samples shows as it goes: its live progress
// line (the warm-up's rounds with the R-hat and ESS so far, then the
// samples with the time left), its tables of figures and its Done line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "diagnostics/warm_up.h"
#include "formats/independent_record.h"
#include "cli/console/progress.h"

// What the progress line reads while the chains walk: the run stores into
// it between rounds and samples (relaxed: each figure is a count on its
// own, read only for display); each chain's iterations are in its own
// chain_progress.
struct independent_meter {
  std::atomic<bool> sampling{false};
  std::atomic<std::int64_t> rounds{0};      // verdicts so far
  std::atomic<double> worst_rhat{0};        // of the last verdict
  std::atomic<double> least_ess{0};         // of the last verdict
  std::atomic<std::int64_t> written{0};     // samples, over all chains and runs
  std::atomic<std::int64_t> left_iterations{0};  // of the samples, over all chains
};

// The worst R-hat and the least bulk or tail ESS of the quantities that
// vary: what the warm-up still waits for.
void meter_verdict(independent_meter& meter, const window_verdict& v);

// "warm-up round 12: 1.2M iterations per chain, R-hat 1.052, ESS 412 (until 1.01
// and 1000), 4.5M it/s, 0:12 elapsed", then "123/400 samples, 4.5M it/s,
// 0:12 elapsed, 0:30 left".
std::string independent_progress_text(const independent_meter& meter,
                                      std::span<const chain_progress> chains,
                                      std::int64_t samples,
                                      std::chrono::steady_clock::time_point start);

// The verdict on the kept samples (`kept`: each measure's draws, chain by
// chain, cut to the prefix every chain has; fewer than 4 a chain cannot be
// judged), spaced `spacing` iterations apart: the same judgement, against
// what as many independent draws of the same values show, that
// ombrel-stats gives on the run's files. The mode prints the text and
// stores both in the record.
sample_verdict kept_samples_verdict(const std::vector<chain_draws>& kept, std::int64_t spacing,
                                    std::int64_t written);

// The exit status of a run whose every sample is written but whose kept
// samples fail their verdict (beyond those of src/run/independent/independent.h).
inline constexpr int verdict_status = 4;

// "the 400 kept samples fail their verdict (NOT GOOD ENOUGH above): ..."
std::string verdict_failure_text(std::int64_t written);

// The table of a verdict's figures, one measure a line.
void print_figures(std::ostream& out, const std::vector<quantity_summary>& qs);

// "Done: 400 samples of 8 chains in 15.3 s, acceptance 0.061; files in out/".
std::string independent_done_line(std::int64_t samples, std::uint32_t chains, double seconds,
                                  double acceptance, const std::string& path);
