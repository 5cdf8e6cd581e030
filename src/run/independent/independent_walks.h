// The chains of a run of independent samples, and how they walk: each
// walks on one of the run's threads until a limit, a stop or a checkpoint
// due halts it, and the warm-up's draws of the measures are judged
// together.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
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

// Draws each chain adds between two verdicts: at least this many, and at
// least an eighth of those it holds, so that on a few nodes, where the walk
// is cheap, the verdicts do not cost more than the walk, and on many the
// warm-up overshoots the verdict by little.
inline constexpr std::int64_t round_draws = 50;

// Why the chains stopped walking, the weightiest last: a pause lets the
// checkpoint be written and the walk go on.
enum class halt : std::uint8_t { none, pause, iterations, time, signal };

// What stops the chains early, shared by all of them.
struct limits {
  using steady = std::chrono::steady_clock;
  std::int64_t max_iterations = 0;
  std::optional<steady::time_point> deadline;
  steady::time_point checkpoint_due;
  // Set from any thread: every chain pauses at its next block (the warm-up's
  // verdict has settled, or one chain's stop must reach the others at once).
  std::atomic<bool> cut{false};

  halt reached(std::int64_t done) const {
    if (stop_signal() != 0) return halt::signal;
    if (max_iterations > 0 && done >= max_iterations) return halt::iterations;
    if (deadline && steady::now() >= *deadline) return halt::time;
    return halt::none;
  }
  bool pause_due() const {
    return cut.load(std::memory_order_relaxed) || steady::now() >= checkpoint_due;
  }
};

// A chain and where it stands.
struct chain_state {
  std::unique_ptr<independent_chain> walker;
  independent_chain_progress at;
  chain_progress* meter = nullptr;  // its iterations, for the progress line
};

// `its` iterations of chain `c`, cut short by a limit, a stop or a
// checkpoint due, or (as a pause) once `yield` is set; returns why.
halt walk_for(chain_state& c, std::int64_t its, const limits& lim,
              const std::atomic<bool>* yield = nullptr);

// turn(k), a stretch of chain k's walk, for every chain on up to `threads`
// threads until each has nothing `left(k)` to walk or a turn of it halted:
// a free thread takes the chain with the most left, so that with more
// chains than threads all of them end together, not the last ones a whole
// walk after the first. left(k) is read only while no thread walks chain k.
// The weightiest halt any turn met; the first exception rethrown.
template <class Left, class Turn>
halt for_chains_in_turns(std::size_t chains, unsigned threads, Left&& left, Turn&& turn) {
  std::mutex m;
  std::vector<bool> open(chains, true);  // neither walked now, nor halted, nor done
  halt worst = halt::none;
  const auto workers = static_cast<unsigned>(std::min<std::size_t>(std::max(1U, threads), chains));
  for_each_on_threads(workers, workers, [&](std::size_t) {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      std::optional<std::size_t> next;
      std::int64_t most = 0;
      for (std::size_t k = 0; k < chains; ++k) {
        if (!open[k]) continue;
        const std::int64_t l = left(k);
        if (l <= 0) {
          open[k] = false;
        } else if (l > most) {
          next = k;
          most = l;
        }
      }
      if (!next) return;
      open[*next] = false;
      lock.unlock();
      const halt h = turn(*next);
      lock.lock();
      worst = std::max(worst, h);
      open[*next] = h == halt::none;
    }
  });
  return worst;
}

measure_row row_of(const graph_measures& m);

// The draws of every chain from `from` on, by measure: of the warm-up, or
// (kept) the measures of the samples.
std::vector<chain_draws> window_of(const std::vector<chain_state>& chains, std::size_t from,
                                   bool kept);

// Each chain's warm-up draws, one list per chain.
using chain_rows = std::vector<const std::vector<measure_row>*>;
chain_rows warm_draws(const std::vector<chain_state>& chains);

// A round of the warm-up: the draws each chain holds at its end, `gap`
// iterations apart.
struct round_plan {
  std::int64_t end = 0;
  std::int64_t gap = 0;
};

// The first round when a chain holds `held` draws `gap` apart: it adds at
// least round_draws and at least an eighth of them.
round_plan first_round(std::int64_t held, std::int64_t gap);

// Whether the draws are thinned at the end of `r`: at 2 * kept_draws every
// other one is dropped and the gap doubles.
inline bool thins(const round_plan& r) {
  return r.end >= static_cast<std::int64_t>(2 * kept_draws);
}
void thin(std::vector<measure_row>& draws);

// The round after `r`, from its draws thinned when thins(r).
round_plan next_round(const round_plan& r);

// The figures of a verdict, each time in iterations for draws `gap` apart.
std::vector<quantity_summary> summaries(const window_verdict& v, double gap);

// Each quantity's lags read on each of the warm-up's windows (of `held`
// draws `gap` apart), in iterations, for the record.
std::vector<quantity_lags> lags_of(const warm_up_verdict& w, std::size_t held, double gap);

// The verdict on the warm-up's draws (judge_warm_up), judged on
// `threads`; the record takes its figures.
window_verdict judge_draws(const chain_rows& draws, std::int64_t gap, unsigned threads,
                           independent_record& record);
