#include "run/services/stop.h"

#include <csignal>

#include <atomic>

namespace {

// Written by the handler and read by every chain's thread: an atomic that
// is lock-free, hence safe in a handler.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int signal) { requested.store(signal, std::memory_order_relaxed); }

}  // namespace

void install_stop_handlers() {
  struct sigaction action = {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Writes in progress (a sample, a checkpoint) finish rather than fail.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int stop_signal() { return requested.load(std::memory_order_relaxed); }

void request_stop(int signal) { requested.store(signal, std::memory_order_relaxed); }
