#include "sampler/tempering/copy_pool.h"

#include <system_error>

copy_pool::copy_pool(unsigned threads)
    : threads_(threads == 0 ? 1 : threads),
      start_(static_cast<std::ptrdiff_t>(threads_)),
      done_(static_cast<std::ptrdiff_t>(threads_)),
      errors_(threads_) {
  workers_.reserve(threads_ - 1);
  for (unsigned t = 1; t < threads_; ++t) {
    try {
      workers_.emplace_back([this, t] {
        for (;;) {
          start_.arrive_and_wait();
          if (quit_) return;
          share(t);
          done_.arrive_and_wait();
        }
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  // A thread the system cannot start (no room for its stack) is left out:
  // the copies are shared among those that run, and walk as they would on
  // any number of threads. The barriers, sized for all, stop counting the
  // missing ones; the workers read the new count only once the first round
  // begins, after this.
  const auto started = static_cast<unsigned>(workers_.size()) + 1;
  for (unsigned t = started; t < threads_; ++t) {
    start_.arrive_and_drop();
    done_.arrive_and_drop();
  }
  threads_ = started;
}

copy_pool::~copy_pool() {
  if (threads_ > 1) {
    quit_ = true;
    start_.arrive_and_wait();
  }
}

void copy_pool::share(unsigned t) {
  try {
    // The barrier that began the round orders the reset before this.
    for (std::size_t c = next_.fetch_add(1, std::memory_order_relaxed); c < count_;
         c = next_.fetch_add(1, std::memory_order_relaxed)) {
      (*task_)(c);
    }
  } catch (...) {
    errors_[t] = std::current_exception();
  }
}

void copy_pool::run(std::size_t count, const std::function<void(std::size_t)>& f) {
  count_ = count;
  task_ = &f;
  next_.store(0, std::memory_order_relaxed);
  if (threads_ > 1) start_.arrive_and_wait();
  share(0);
  if (threads_ > 1) done_.arrive_and_wait();
  for (std::exception_ptr& e : errors_) {
    if (e) {
      const std::exception_ptr first = e;
      for (std::exception_ptr& other : errors_) other = nullptr;
      std::rethrow_exception(first);
    }
  }
}
