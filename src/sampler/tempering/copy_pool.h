// Threads that walk the copies of one chain between exchanges. The caller
// is one of them; each copy is handed whole to the next thread that is
// free, in the order of their numbers, so the outcome never depends on how
// many threads there are or which one walks a copy. Handed out by number
// modulo the threads instead, a count on 15 nodes kept its 7 threads busy
// about two thirds of the time (4.6 cores of 7): its copies walk 1 to 8
// times 1000 iterations a round, and the threads that drew the long ones
// ended last while the others waited.
#pragma once

#include <atomic>
#include <barrier>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

class copy_pool {
 public:
  // `threads` >= 1 in all, the caller included; fewer when the system
  // cannot start them all (threads() says how many).
  explicit copy_pool(unsigned threads);
  ~copy_pool();
  copy_pool(const copy_pool&) = delete;
  copy_pool& operator=(const copy_pool&) = delete;

  // Calls f(c) for every c below `count` and returns once all have
  // returned; rethrows the first exception any of them threw.
  void run(std::size_t count, const std::function<void(std::size_t)>& f);

  unsigned threads() const { return threads_; }

 private:
  void share(unsigned t);

  unsigned threads_;
  std::barrier<> start_;
  std::barrier<> done_;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};  // the next copy to hand out
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::vector<std::exception_ptr> errors_;
  bool quit_ = false;
  std::vector<std::jthread> workers_;
};
