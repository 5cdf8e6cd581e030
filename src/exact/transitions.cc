#include "exact/transitions.h"

#include <atomic>

#include "exact/listed_engine.h"
#include "exact/parallel.h"

std::uint64_t count_reachable(int n, const std::vector<std::uint64_t>& listed, int threads) {
  // Breadth first, one level at a time, the level split over the threads.
  std::vector<std::atomic<bool>> seen(listed.size());
  const auto position = [&](std::uint64_t code) {
    const auto it = std::lower_bound(listed.begin(), listed.end(), code);
    return it != listed.end() && *it == code ? it - listed.begin() : -1;
  };
  std::vector<std::uint64_t> level;
  std::uint64_t reached = 0;
  if (const auto start = position(0); start >= 0) {
    seen[static_cast<std::size_t>(start)] = true;
    level.push_back(0);
    reached = 1;
  }
  while (!level.empty()) {
    const int tasks = static_cast<int>(std::min<std::size_t>(level.size(), 1024));
    std::vector<std::vector<std::uint64_t>> found(static_cast<std::size_t>(tasks));
    parallel_for(tasks, threads, [&](int t) {
      auto& out = found[static_cast<std::size_t>(t)];
      for (std::size_t k = static_cast<std::size_t>(t); k < level.size();
           k += static_cast<std::size_t>(tasks)) {
        const listed_engine from(n, level[k], listed);
        for_each_step(from, [&](const listed_engine& after, std::uint64_t /*weight*/) {
          if (after.code == from.code) return;
          // A graph the walk moves to is listed: its test found it there.
          const auto p = static_cast<std::size_t>(position(after.code));
          if (!seen[p].exchange(true)) out.push_back(after.code);
        });
      }
    });
    level.clear();
    for (const auto& part : found) level.insert(level.end(), part.begin(), part.end());
    reached += level.size();
  }
  return reached;
}
