/*
 * Turns the reports of several chain threads into whole lines: each printing method takes m_,
 * wipes the live progress line if there is one, then writes and flushes its own text. Warnings and
 * stops go to err_, the sample counts to out_. The line registered by show_progress is a bare
 * pointer, so it must be cleared with nullptr before that object dies.
 */
#include "cli/console/console.h"

#include <algorithm>
#include <ostream>

void run_console::erase_progress_locked() {
  if (line_ != nullptr) line_->erase_locked();
}

bool run_console::failure(const file_result& r, const std::string& name) {
  if (r.ok()) return false;
  const std::lock_guard<std::mutex> lock(m_);
  erase_progress_locked();
  err_ << file_problem(r, name) << std::endl;
  return true;
}

void run_console::hundred_written(std::uint32_t index, std::int64_t s) {
  const std::lock_guard<std::mutex> lock(m_);
  written_[index] = s;
  // The slowest chain decides: with 300, 200 and 400 written and printed_ at 100, the minimum is
  // 200 and one line, for 200, appears. The loop catches up when the minimum rises by several
  // hundreds at once.
  const std::int64_t all = *std::min_element(written_.begin(), written_.end());
  if (printed_ + 100 <= all && line_ != nullptr) line_->erase_for_output_locked();
  for (; printed_ + 100 <= all; printed_ += 100) {
    out_ << printed_ + 100 << " Samples=>Done" << std::endl;
  }
}

void run_console::message(const std::string& line) {
  const std::lock_guard<std::mutex> lock(m_);
  erase_progress_locked();
  err_ << line << std::endl;
}

void run_console::stopped_by_signal(std::optional<std::uint32_t> chain, std::int64_t s,
                                    std::int64_t done, std::int64_t n_its,
                                    const std::string& checkpoint) {
  const std::lock_guard<std::mutex> lock(m_);
  erase_progress_locked();
  err_ << "ombrel: stopped ";
  if (chain) err_ << "chain " << *chain << ' ';
  err_ << "at sample " << s << ", iteration " << done << " of " << n_its << "; checkpoint "
       << checkpoint << std::endl;
  stopped_by_signal_ = true;
}

void run_console::stopped_before_start(std::optional<std::uint32_t> chain) {
  const std::lock_guard<std::mutex> lock(m_);
  erase_progress_locked();
  err_ << "ombrel: stopped ";
  if (chain) err_ << "chain " << *chain << ' ';
  err_ << "while drawing its random-DAG start; nothing walked, nothing written for it"
       << std::endl;
  stopped_by_signal_ = true;
}

void run_console::show_progress(progress_line* line) {
  const std::lock_guard<std::mutex> lock(m_);
  line_ = line;
}

void run_console::stop_with(std::exception_ptr e) {
  const std::lock_guard<std::mutex> lock(m_);
  // stopped_ is set after error_, so a thread that sees stopped() return true without taking the
  // lock also finds the exception in place.
  if (!error_) error_ = std::move(e);
  stopped_ = true;
}
