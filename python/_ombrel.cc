// The Python module's engine: the ombrel program itself, called with an
// argument vector, so that a run from Python writes the very files the
// command line writes. The walk runs without the interpreter's lock, and
// SIGINT/SIGTERM reach the run's own stop request while it does. Beside it,
// the core's readers and file names (readers_binding.cc) and ombrel-stats's
// reports on a run's files and analysis of chains in memory
// (diagnostics_binding.cc).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <csignal>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bindings.h"
#include "run/independent/independent_command.h"
#include "run/services/stop.h"

namespace {

// While alive, SIGINT and SIGTERM ask the run to stop (as in the program's
// main) instead of going to the interpreter's handlers, which cannot run
// while the lock is released; the interpreter's handlers come back after.
class stop_handlers {
 public:
  stop_handlers() {
    sigaction(SIGINT, nullptr, &saved_int_);
    sigaction(SIGTERM, nullptr, &saved_term_);
    // A stop left from an earlier run in this process must not end this one.
    request_stop(0);
    install_stop_handlers();
  }
  ~stop_handlers() {
    sigaction(SIGINT, &saved_int_, nullptr);
    sigaction(SIGTERM, &saved_term_, nullptr);
    request_stop(0);
  }
  stop_handlers(const stop_handlers&) = delete;
  stop_handlers& operator=(const stop_handlers&) = delete;

 private:
  struct sigaction saved_int_ = {};
  struct sigaction saved_term_ = {};
};

// One run at a time: the stop request and the signal handlers are the
// process's, not a run's.
std::mutex one_run;

// Runs `ombrel args...`; returns the exit status and what it printed on
// standard output and standard error.
std::tuple<int, std::string, std::string> run(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"ombrel"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  int status = 0;
  {
    const pybind11::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> alone(one_run);
    const stop_handlers handlers;
    status = ombrel_program(static_cast<int>(argv.size()), argv.data(), out, err);
  }
  return {status, out.str(), err.str()};
}

}  // namespace

PYBIND11_MODULE(_ombrel, m) {
  m.doc() = "The ombrel program run in-process, and the core's readers (use ombrel.sample, "
            "ombrel.read).";
  m.def("run", &run, pybind11::arg("args"),
        "Runs ombrel with the command-line arguments `args` (without the program "
        "name); returns (exit status, standard output, standard error).");
  bind_readers(m);
  bind_diagnostics(m);
}
