// The live progress line: when standard error is a terminal, one line on
// it, redrawn at most ten times a second and erased at the end, with the
// samples done of all chains, iterations per second, acceptance so far and
// the time spent and left.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>

// What one chain has done. The chain stores into it once per block of
// iterations and once per sample (relaxed: each figure is a count on its
// own, read only for display); the progress line reads it.
struct chain_progress {
  std::atomic<std::int64_t> samples{0};     // samples the chain has written, over all its runs
  std::atomic<std::int64_t> iterations{0};  // iterations it has walked, over all its runs
  std::atomic<std::int64_t> walked{0};      // of them, walked by this run
  std::atomic<std::int64_t> accepted{0};    // accepted moves, over all its runs
  std::atomic<double> seconds{0};           // its time, over all its runs
  // Replica exchange: round trips of its walkers over all its runs, set
  // once its walk ends; -1 without replicas or before that.
  std::atomic<std::int64_t> round_trips{-1};

  void publish(std::int64_t s, std::int64_t its, std::int64_t walked_now, std::int64_t acc,
               double secs = 0) {
    samples.store(s, std::memory_order_relaxed);
    iterations.store(its, std::memory_order_relaxed);
    walked.store(walked_now, std::memory_order_relaxed);
    accepted.store(acc, std::memory_order_relaxed);
    seconds.store(secs, std::memory_order_relaxed);
  }
};

// The figures of one line.
struct progress_figures {
  std::int64_t samples = 0;
  std::int64_t total_samples = 0;
  double iterations_per_second = 0;
  double acceptance = -1;  // -1: no iteration yet
  double elapsed_seconds = 0;
  double remaining_seconds = -1;  // -1: not known yet
};

// "123/800 samples, 1.2M it/s, acceptance 0.103, 0:12 elapsed, 0:30 left".
std::string progress_text(const progress_figures& f);

// 0:05, 12:34, 1:02:03.
std::string clock_text(double seconds);
// 950, 12.3k, 4.56M.
std::string rate_text(double r);

class progress_line {
 public:
  // Draws on `terminal` under `console` (the lock every console line of the
  // run is written under) from the counters of `chains`, each to walk
  // n_samples samples of n_its iterations, until destroyed.
  progress_line(std::ostream& terminal, std::mutex& console,
                std::span<const chain_progress> chains, std::int64_t n_samples,
                std::int64_t n_its, std::chrono::steady_clock::time_point start);
  // Draws what `text` gives each time (called under `console`).
  progress_line(std::ostream& terminal, std::mutex& console, std::function<std::string()> text);
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;
  // Stops drawing and erases the line.
  ~progress_line();

  // Erases the line, with `console` held, so that another line can be
  // written on the terminal; the next redraw puts it back below.
  void erase_locked();
  // The same before a line on standard output, when that is a terminal too.
  void erase_for_output_locked() {
    if (output_on_terminal_) erase_locked();
  }

 private:
  void draw_locked();
  void run(const std::stop_token& stop);

  std::ostream& terminal_;
  std::mutex& console_;
  std::function<std::string()> text_;
  bool output_on_terminal_;
  bool drawn_ = false;  // under console_
  std::mutex wait_m_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: it starts once the rest is set
};
