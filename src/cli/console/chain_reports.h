// What a chain tells the rest of the run while it walks: one interface,
// which the console implements, so that every chain reports alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/files.h"

class chain_reports {
 public:
  virtual ~chain_reports() = default;

  // Writes the message of a failed file, with its name and the system's
  // reason; true when it failed.
  virtual bool failure(const file_result& r, const std::string& name) = 0;
  // Chain `index` (within the job) has written sample s, a multiple of 100.
  virtual void hundred_written(std::uint32_t index, std::int64_t s) = 0;
  // Another chain stopped the run (an exception).
  virtual bool stopped() const = 0;
  // One line to standard error, a warning.
  virtual void message(const std::string& line) = 0;
  // A signal stopped the chain `chain` (none: the plain run's) heading for
  // sample s, `done` of its n_its iterations walked; its checkpoint is
  // `checkpoint`.
  virtual void stopped_by_signal(std::optional<std::uint32_t> chain, std::int64_t s,
                                 std::int64_t done, std::int64_t n_its,
                                 const std::string& checkpoint) = 0;
  // A signal stopped the chain `chain` while its random-DAG start was being
  // drawn: nothing walked and nothing written for it, so that --resume
  // begins it afresh.
  virtual void stopped_before_start(std::optional<std::uint32_t> chain) = 0;

 protected:
  chain_reports() = default;
  chain_reports(const chain_reports&) = default;
  chain_reports& operator=(const chain_reports&) = default;
};
