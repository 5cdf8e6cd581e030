// One chain of a run with replica exchange: its copies walk on a few
// threads between exchanges, and the weight-1 copy writes the chain's
// samples, trace and summary exactly as a plain chain does. At the end the
// chain also writes how often each pair of neighbouring copies exchanged.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "formats/files.h"
#include "run/progress.h"
#include "run/sampling.h"
#include "tempering/ladder.h"

// What a chain tells the rest of the run, each safe to call from any thread.
struct chain_reports {
  // Writes the message of a failed file; true when it failed.
  std::function<bool(const file_result&, const std::string&)> failure;
  // The chain has written sample s, a multiple of 100.
  std::function<void(std::int64_t)> hundred_written;
  // Another chain stopped the run (an exception).
  std::function<bool()> stopped;
  // One line to standard error: a warning, or where a signal stopped the chain.
  std::function<void(const std::string&)> message;
  // The chain stopped on a signal.
  std::function<void()> stopped_by_signal;
  // Where the weight-1 copy stands, for the progress line (none: nullptr).
  chain_progress* progress = nullptr;
};

// The exchange file: path "Exchange.n" n ".i" n_its [".chain" k] ".csv".
std::string exchange_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                               std::optional<std::uint32_t> chain);

// Threads per chain for its copies: what the run may use, shared among
// the chains that run at once, at least 1 and never more than copies.
unsigned copy_threads(const sampling_job& job);

// Runs chain first_chain + index of `job` from the empty graph (or
// job.start) or, as `from` says, from its checkpoint. It keeps its
// checkpoint as a plain chain does, writes it when a signal stops it, and
// removes it once its last files are written. Returns true when one of its
// files failed. An exchange rate below low_exchange_rate is reported as a
// warning.
bool sample_replica_chain(const sampling_job& job, std::uint32_t index, const chain_start& from,
                          const chain_reports& reports, std::chrono::steady_clock::time_point start);

inline constexpr double low_exchange_rate = 0.05;
