/*
 * Keeps one line of totals up to date on the terminal from a background thread. At each turn run
 * takes the console mutex and draw_locked calls text_; for chains that is samples_text, which sums
 * their counters into figures for progress_text to word. Writers of other lines hold the same
 * mutex and call erase_locked first, which is why drawn_ needs no lock of its own. The mutex, the
 * stream and the counters must outlive the object.
 */
#include "cli/console/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <utility>

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(100);
constexpr std::string_view erase_to_end = "\x1b[K";

// The terminal's width, 0 when unknown.
std::size_t terminal_columns() {
  winsize w{};
  // When standard error is no terminal the call fails and the width is 0, which draw_locked takes
  // as leave the text uncut.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0) return w.ws_col;
  return 0;
}

// The line of a run's samples from its chains' counters.
std::string samples_text(std::span<const chain_progress> progress, std::int64_t n_samples,
                         std::int64_t n_its, std::chrono::steady_clock::time_point start) {
  std::int64_t samples = 0;
  std::int64_t iterations = 0;
  std::int64_t walked = 0;
  std::int64_t accepted = 0;
  for (const chain_progress& c : progress) {
    samples += c.samples.load(std::memory_order_relaxed);
    iterations += c.iterations.load(std::memory_order_relaxed);
    walked += c.walked.load(std::memory_order_relaxed);
    accepted += c.accepted.load(std::memory_order_relaxed);
  }
  const auto chains = static_cast<std::int64_t>(progress.size());
  progress_figures f;
  f.samples = samples;
  f.total_samples = chains * n_samples;
  f.elapsed_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // walked leaves out the iterations of earlier runs, which iterations includes; counting those
  // against the time since start would show too high a rate.
  if (f.elapsed_seconds > 0) f.iterations_per_second = static_cast<double>(walked) / f.elapsed_seconds;
  if (iterations > 0) f.acceptance = static_cast<double>(accepted) / static_cast<double>(iterations);
  // With 4 chains of 200 samples of 1000 iterations, 800000 are due; after 300000, at 100000 a
  // second, 5 seconds are left. The multiplication by n_its is done in double because the product
  // could overflow 64 bits.
  const double left_iterations = static_cast<double>(chains * n_samples) *
                                     static_cast<double>(n_its) -
                                 static_cast<double>(iterations);
  if (n_its == 0) {
    // Samples without iterations: the time goes into writing them.
    if (samples > 0) {
      // 40 of 200 samples in 10 seconds make 0.25 seconds each, so 40 seconds for the other 160.
      // Before the first sample the figure stays -1 and is shown as a dash.
      f.remaining_seconds = f.elapsed_seconds / static_cast<double>(samples) *
                            static_cast<double>(f.total_samples - samples);
    }
  } else if (f.iterations_per_second > 0) {
    f.remaining_seconds = std::max(0.0, left_iterations) / f.iterations_per_second;
  }
  return progress_text(f);
}

}  // namespace

std::string clock_text(double seconds) {
  // Fractions are cut, not rounded: 3725.9 becomes 3725 and reads 1:02:05, and 59.9 reads 0:59.
  const auto s = static_cast<long long>(seconds);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

std::string rate_text(double r) {
  // The unit is chosen after rounding to three digits, so that 999.7k reads
  // 1M rather than 1e+03k.
  constexpr double rounds_up = 999.5;
  char text[32];
  if (r >= rounds_up * 1e6) {
    std::snprintf(text, sizeof text, "%.3gG", r / 1e9);
  } else if (r >= rounds_up * 1e3) {
    std::snprintf(text, sizeof text, "%.3gM", r / 1e6);
  } else if (r >= rounds_up) {
    std::snprintf(text, sizeof text, "%.3gk", r / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f", r);
  }
  return text;
}

std::string progress_text(const progress_figures& f) {
  std::string text = std::to_string(f.samples);
  text += '/';
  text += std::to_string(f.total_samples);
  text += " samples, ";
  text += rate_text(f.iterations_per_second);
  text += " it/s, acceptance ";
  if (f.acceptance < 0) {
    text += '-';
  } else {
    char a[16];
    std::snprintf(a, sizeof a, "%.3f", f.acceptance);
    text += a;
  }
  text += ", ";
  text += clock_text(f.elapsed_seconds);
  text += " elapsed, ";
  text += f.remaining_seconds < 0 ? std::string("-") : clock_text(f.remaining_seconds);
  text += " left";
  return text;
}

// The lambda copies the span, not the counters it points to.
progress_line::progress_line(std::ostream& terminal, std::mutex& console,
                             std::span<const chain_progress> chains, std::int64_t n_samples,
                             std::int64_t n_its, std::chrono::steady_clock::time_point start)
    : progress_line(terminal, console, [chains, n_samples, n_its, start] {
        return samples_text(chains, n_samples, n_its, start);
      }) {}

// The thread may call text before this constructor returns, so whatever text uses must be ready
// beforehand.
progress_line::progress_line(std::ostream& terminal, std::mutex& console,
                             std::function<std::string()> text)
    : terminal_(terminal),
      console_(console),
      text_(std::move(text)),
      output_on_terminal_(isatty(STDOUT_FILENO) == 1),
      thread_([this](const std::stop_token& stop) { run(stop); }) {}

// The thread is joined before the console lock is taken: it may itself be waiting for that lock,
// and joining with the lock held would deadlock. Once it has ended, nothing can redraw the line
// after the final erase.
progress_line::~progress_line() {
  thread_.request_stop();
  thread_.join();
  const std::lock_guard<std::mutex> lock(console_);
  erase_locked();
}

void progress_line::erase_locked() {
  if (!drawn_) return;
  terminal_ << '\r' << erase_to_end << std::flush;
  drawn_ = false;
}

void progress_line::draw_locked() {
  std::string text = text_();
  // A line longer than the terminal would wrap, and \r would not reach its start.
  if (const std::size_t columns = terminal_columns(); columns > 1 && text.size() >= columns) {
    text.resize(columns - 1);
  }
  terminal_ << '\r' << text << erase_to_end << std::flush;
  drawn_ = true;
}

void progress_line::run(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    {
      const std::lock_guard<std::mutex> lock(console_);
      draw_locked();
    }
    std::unique_lock<std::mutex> lock(wait_m_);
    // The console lock is already released here, so chains can print between redraws. The
    // predicate is always false, so the wait ends by timeout or by the stop request, which wakes
    // it at once and spares the destructor the rest of the interval.
    wake_.wait_for(lock, stop, redraw_interval, [] { return false; });
  }
}
