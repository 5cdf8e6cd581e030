// Threads that walk the copies of one chain between exchanges. The caller
// is one of them; work is handed out by copy number modulo the threads, so
// each copy always runs whole on one thread and the outcome never depends
// on how many there are.
#pragma once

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
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::vector<std::exception_ptr> errors_;
  bool quit_ = false;
  std::vector<std::jthread> workers_;
};
