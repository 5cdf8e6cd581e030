// ombrel-count: exact counts of the graphs on a few nodes, to check what the
// walk samples against.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>

#include "cli/count_program.h"

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f) a write fails, and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  int status = 1;
  try {
    status = count_program(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "ombrel-count: not enough memory for this count" << std::endl;
    return 1;
  }
  // Counts lost on their way out (a full disk, /dev/full) are a failure.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "ombrel-count: cannot write to the standard output: "
              << std::strerror(errno != 0 ? errno : EIO) << std::endl;
    return status == 0 ? 1 : status;
  }
  return status;
}
