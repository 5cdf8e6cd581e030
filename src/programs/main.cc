#include <csignal>
#include <iostream>

#include "run/independent/independent_command.h"
#include "run/services/stop.h"

int main(int argc, char** argv) {
  // A reader that goes away (ombrel ... | head) must not end the run: its
  // files matter more than its console, whose failure is reported instead.
  std::signal(SIGPIPE, SIG_IGN);
  // A file size limit (ulimit -f) makes a write fail with EFBIG, reported
  // with the file's name as a full disk is, instead of ending the run
  // between a temporary file and its rename.
  std::signal(SIGXFSZ, SIG_IGN);
  // SIGINT and SIGTERM stop the walk at a checkpoint, so it can be resumed.
  install_stop_handlers();
  const int status = ombrel_program(argc, argv, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "ombrel: cannot write to standard output" << std::endl;
    return status == 0 ? 1 : status;
  }
  return status;
}
