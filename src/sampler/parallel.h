// Work spread over threads: the project's one pool, for the exhaustive
// counts, the chains of every run and the warm-up's verdict.
#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// What a --threads of `threads` asks for: its value, or with 0 one per
// hardware thread.
inline unsigned threads_asked(unsigned threads) {
  return threads == 0 ? std::max(1U, std::thread::hardware_concurrency()) : threads;
}

// Runs f(task) for task = 0 .. tasks-1 on up to `threads` threads. A
// thread the system cannot start (too little address space for its stack,
// too many processes) is left out: the tasks are shared among those that
// run, this one among them, and every count is the same on fewer threads.
// The first exception of any task (std::bad_alloc) stops the others from
// taking new tasks and is thrown here once all have stopped.
template <class F>
void parallel_for(int tasks, int threads, F&& f) {
  std::atomic<int> next{0};
  std::mutex m;
  std::exception_ptr first;
  const auto work = [&] {
    try {
      for (int t = next++; t < tasks; t = next++) f(t);
    } catch (...) {
      next = tasks;
      const std::lock_guard<std::mutex> lock(m);
      if (!first) first = std::current_exception();
    }
  };
  {
    const int wanted = std::min(std::max(1, threads), tasks);
    std::vector<std::jthread> pool;  // joined however this block is left
    pool.reserve(static_cast<std::size_t>(std::max(0, wanted - 1)));
    for (int k = 1; k < wanted; ++k) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
    work();
  }
  if (first) std::rethrow_exception(first);
}

// parallel_for on up to `threads` threads (0: one per hardware thread), as
// a callable for code that takes its threads from its caller.
inline std::function<void(int, const std::function<void(int)>&)> lend_threads(unsigned threads) {
  return [threads](int tasks, const std::function<void(int)>& f) {
    parallel_for(tasks, static_cast<int>(threads_asked(threads)), f);
  };
}
