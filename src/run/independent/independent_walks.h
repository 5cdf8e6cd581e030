// The chains of a run of independent samples, and how they walk: each
// walks on its own thread until a limit, a stop or a checkpoint due halts
// it, and the warm-up's draws of the measures are judged together.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "diagnostics/warm_up.h"
#include "formats/independent_checkpoint.h"
#include "formats/independent_record.h"
#include "measures/measures.h"
#include "run/independent/independent_chain.h"
#include "run/chain_threads.h"
#include "cli/console/progress.h"
#include "run/services/stop.h"

// Draws of the measures kept per chain during the warm-up: at twice this
// many every other one is dropped and the gap between them doubles.
constexpr std::size_t kept_draws = 1000;

// Why the chains stopped walking, the weightiest last: a pause lets the
// checkpoint be written and the walk go on.
enum class halt : std::uint8_t { none, pause, iterations, time, signal };

// What stops the chains early, shared by all of them.
struct limits {
  using steady = std::chrono::steady_clock;
  std::int64_t max_iterations = 0;
  std::optional<steady::time_point> deadline;
  steady::time_point checkpoint_due;

  halt reached(std::int64_t done) const {
    if (stop_signal() != 0) return halt::signal;
    if (max_iterations > 0 && done >= max_iterations) return halt::iterations;
    if (deadline && steady::now() >= *deadline) return halt::time;
    return halt::none;
  }
  bool pause_due() const { return steady::now() >= checkpoint_due; }
};

// A chain and where it stands.
struct chain_state {
  std::unique_ptr<independent_chain> walker;
  independent_chain_progress at;
  chain_progress* meter = nullptr;  // its iterations, for the progress line
};

// `its` iterations of chain `c`, cut short by a limit, a stop or a
// checkpoint due; returns why.
halt walk_for(chain_state& c, std::int64_t its, const limits& lim);

// f(k) for every chain k on the run's threads (run/chain_threads.h): the
// weightiest halt any chain met, the first exception rethrown.
template <class F>
halt for_each_chain(std::size_t chains, unsigned threads, F&& f) {
  std::mutex m;
  halt worst = halt::none;
  for_each_on_threads(chains, threads, [&](std::size_t k) {
    const halt h = f(k);
    const std::lock_guard<std::mutex> lock(m);
    worst = std::max(worst, h);
  });
  return worst;
}

measure_row row_of(const graph_measures& m);

// The draws of every chain from `from` on, by measure: of the warm-up, or
// (kept) the measures of the samples.
std::vector<chain_draws> window_of(const std::vector<chain_state>& chains, std::size_t from,
                                   bool kept);

// The figures of a verdict, each time in iterations for draws `gap` apart.
std::vector<quantity_summary> summaries(const window_verdict& v, double gap);

// The verdict on the warm-up's draws (judge_warm_up), judged on the run's
// `threads` while its chains wait; the record takes its figures.
window_verdict judge_draws(const std::vector<chain_state>& chains, std::int64_t gap,
                           unsigned threads, independent_record& record);
