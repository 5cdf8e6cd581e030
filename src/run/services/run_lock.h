// One writer per file name: a run holds a lock on the names it writes for
// its whole length, so that a second run that would write the same names is
// stopped before it walks, and runs that write other names (other chains of
// a job array under the same prefix) go on side by side.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// path "Lock.n" n ".i" n_its ".lock": one file for every run under a prefix
// with these n and n_its. Each run locks a range of its bytes, byte k for
// chain k and one byte past every chain number for the plain run, so the
// kernel tells which runs collide and which process holds a range.
std::string lock_file_name(const std::string& path, std::int32_t n, std::int32_t n_its);

// path "Lock.n" n "." mode ".lock": the lock of a whole run of a mode that
// writes one record per prefix and n ("independent", "count").
std::string mode_lock_file_name(const std::string& path, std::int32_t n, std::string_view mode);

class run_lock {
 public:
  run_lock(const run_lock&) = delete;
  run_lock& operator=(const run_lock&) = delete;
  run_lock(run_lock&& other) noexcept;
  run_lock& operator=(run_lock&&) = delete;
  // Releases the range, and removes the file when no other run holds any
  // part of it.
  ~run_lock();

  struct taken;
  // Locks the names of chains first .. first + count - 1 (`chains`) or of
  // the plain run under `name`. Fails at once, never waits, when another
  // process holds any of them. A lock whose process has died is free: the
  // kernel releases it.
  static taken take(const std::string& name, bool chains, std::uint32_t first,
                    std::uint32_t count);

 private:
  run_lock(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  std::string name_;
  int fd_ = -1;
};

struct run_lock::taken {
  std::optional<run_lock> lock;  // set when the names are ours
  std::string error;             // else the message for standard error
};

// A whole run of a mode (the count, the independent mode) of n nodes under
// `path`, alone: another of the same mode, path and n would write the same
// record. Returns run() with the mode's lock held for `chains` chains; else
// 1, with the lock's message or "not enough memory" on `err`.
template <class Run>
int run_mode_alone(const std::string& path, std::int32_t n, std::string_view mode,
                   std::uint32_t chains, std::ostream& err, Run&& run) {
  const run_lock::taken names = run_lock::take(mode_lock_file_name(path, n, mode), true, 0, chains);
  if (!names.lock) {
    err << names.error << std::endl;
    return 1;
  }
  try {
    return run();
  } catch (const std::bad_alloc&) {
    err << "ombrel: not enough memory for " << n << " nodes" << std::endl;
    return 1;
  }
}
