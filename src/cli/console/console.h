// The console of a run: what its chains report, written under one lock so
// that lines of several chains never run together, the "s Samples=>Done"
// lines once every chain has reached s, and the first exception of any
// chain, which stops the others.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/console/chain_reports.h"
#include "cli/console/progress.h"

class run_console final : public chain_reports {
 public:
  run_console(std::uint32_t chains, std::ostream& out, std::ostream& err)
      : written_(chains, 0), out_(out), err_(err) {}

  bool failure(const file_result& r, const std::string& name) override;
  void hundred_written(std::uint32_t index, std::int64_t s) override;
  bool stopped() const override { return stopped_; }
  void message(const std::string& line) override;
  void stopped_by_signal(std::optional<std::uint32_t> chain, std::int64_t s, std::int64_t done,
                         std::int64_t n_its, const std::string& checkpoint) override;
  void stopped_before_start(std::optional<std::uint32_t> chain) override;

  bool any_stopped_by_signal() const { return stopped_by_signal_; }

  // The lock every console line is written under, and the progress line
  // to erase before one is (none: nullptr).
  std::mutex& lock() { return m_; }
  void show_progress(progress_line* line);

  // Stops every chain with the exception `e` (the first one kept).
  void stop_with(std::exception_ptr e);
  void rethrow_if_stopped() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  // Erases the progress line before a line on standard error; m_ held.
  void erase_progress_locked();

  std::mutex m_;
  std::vector<std::int64_t> written_;
  std::int64_t printed_ = 0;
  std::ostream& out_;
  std::ostream& err_;
  std::exception_ptr error_;
  std::atomic<bool> stopped_{false};
  bool stopped_by_signal_ = false;  // read once the threads have ended
  progress_line* line_ = nullptr;
};
