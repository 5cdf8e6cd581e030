// ombrel-stats: what the samples of a run say, and whether to trust them.
#include <malloc.h>

#include <csignal>
#include <iostream>

#include "cli/stats_program.h"

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f) a write fails, and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  // The analysis allocates and frees buffers of a chain's length again and
  // again (split chains, ranks, autocorrelations). Kept in the heap rather
  // than handed back to the system each time, they need not be faulted in
  // anew: that took a third of the time of a million trace rows.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  report_outcome r;
  return stats_program(argc, argv, std::cout, std::cerr, r);
}
