// ombrel-dot: one sample file as a Graphviz graph, to draw it.
#include <csignal>

#include "cli/dot_program.h"

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f) a write fails, and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  return dot_program(argc, argv);
}
