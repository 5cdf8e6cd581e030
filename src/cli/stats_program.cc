/*
 * Turns a command line into reports and an exit status, taking the accepted options from the help
 * page itself and sending every usage problem through one lambda.
 */
#include "cli/stats_program.h"

#include <ostream>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/pages.h"
#include "cli/stats_front.h"

int stats_program(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                  report_outcome& r) {
  const auto usage = [&err](std::string_view message) {
    return usage_failure(stats_page(), message, err);
  };
  const command_line cl = read_command_line(argc, argv, accepted_options(stats_page()));
  stats_request rq;
  if (const std::string error = read_stats_options(cl, rq); !error.empty()) return usage(error);
  // After the options, so a bad value fails even beside a help request; before the path check, so
  // help needs no PATH.
  if (serve_help_or_version(cl, stats_page(), out)) return 0;
  if (rq.paths.empty()) return usage("give at least one PATH");
  r = report_runs(rq.paths, rq.limits, rq.given_limits, rq.burn_in, {rq.csv, rq.json, rq.plot},
                  out, err);
  if (!r.refused.empty()) return usage(r.refused);
  return r.status;
}
