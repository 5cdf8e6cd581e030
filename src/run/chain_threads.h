// The threads of every run that walks chains, the plain run and replica
// exchange as much as the independent mode: one rule for how many chains
// walk at once and how many threads each shares out to its copies, and
// one pool that hands the chains to those threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// What --threads asks for: its value, or with 0 one per hardware thread.
inline unsigned threads_asked(unsigned threads) {
  return threads == 0 ? std::max(1U, std::thread::hardware_concurrency()) : threads;
}

struct thread_share {
  unsigned chains = 1;  // chains walking at once: the threads, never more than the chains
  unsigned copies = 1;  // threads of each for its copies, at least 1
};

// `threads` (as --threads gives it) shared among `chains` chains.
inline thread_share share_threads(unsigned threads, std::uint32_t chains) {
  const unsigned asked = threads_asked(threads);
  thread_share s;
  s.chains = std::max(1U, std::min(asked, chains));
  s.copies = std::max(1U, asked / s.chains);
  return s;
}

// f(k) for every k below `count` on up to `threads` threads, the calling
// one among them: each takes the next k not yet begun. The first exception
// an f throws is rethrown once every thread has stopped; the others carry
// on with their k's.
template <class F>
void for_each_on_threads(std::size_t count, unsigned threads, F&& f) {
  std::atomic<std::size_t> next{0};
  std::mutex m;
  std::exception_ptr error;
  const auto work = [&] {
    for (std::size_t k = next++; k < count; k = next++) {
      try {
        f(k);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(m);
        if (!error) error = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    const std::size_t wanted = std::min<std::size_t>(threads, count);
    if (wanted > 1) workers.reserve(wanted - 1);
    for (std::size_t t = 1; t < wanted; ++t) {
      // A thread the system cannot start (address space, process limits) is
      // left out: the chains are shared among those that run, and each
      // writes the same files.
      try {
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
    work();
  }
  if (error) std::rethrow_exception(error);
}
