// ombrel-stats: what the samples of a run say, and whether to trust them.
#include <malloc.h>

#include <csignal>
#include <iostream>
#include <string>

#include "cli/command_line.h"
#include "cli/pages.h"
#include "cli/stats_front.h"
#include "stats/report.h"

namespace {

int fail_usage(const std::string& message) {
  std::cerr << "ombrel-stats: " << message << '\n' << usage_text(stats_page()) << std::flush;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f) a write fails, and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  // The analysis allocates and frees buffers of a chain's length again and
  // again (split chains, ranks, autocorrelations). Kept in the heap rather
  // than handed back to the system each time, they need not be faulted in
  // anew: that took a third of the time of a million trace rows.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  const command_line cl = read_command_line(argc, argv, accepted_options(stats_page()));
  stats_request rq;
  if (const std::string error = read_stats_options(cl, rq); !error.empty()) {
    return fail_usage(error);
  }
  if (serve_help_or_version(cl, stats_page(), std::cout)) return 0;
  if (rq.paths.empty()) return fail_usage("give at least one PATH");
  const report_outcome r = report_runs(rq.paths, rq.limits, rq.given_limits, rq.burn_in,
                                       {rq.csv, rq.json, rq.plot}, std::cout, std::cerr);
  if (!r.refused.empty()) return fail_usage(r.refused);
  return r.status;
}
