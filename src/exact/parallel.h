// Work spread over threads for the exhaustive counts.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Runs f(task) for task = 0 .. tasks-1 on `threads` threads.
template <class F>
void parallel_for(int tasks, int threads, F&& f) {
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int t = next++; t < tasks; t = next++) f(t);
  };
  std::vector<std::thread> pool;
  for (int k = 1; k < std::min(std::max(1, threads), tasks); ++k) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}
