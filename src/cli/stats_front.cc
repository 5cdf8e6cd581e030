/*
 * Turns the command line of ombrel-stats into a stats_request; an error already found by the
 * command-line reader is returned before anything is filled in.
 */
#include "cli/stats_front.h"

#include "cli/pages.h"
#include "cli/walk_options.h"

std::string read_stats_options(const command_line& cl, stats_request& rq) {
  if (!cl.error.empty()) return cl.error;
  rq.paths = cl.positional;
  std::string error = read_integer_option(cl, stats_page(), "--burn-in", rq.burn_in);
  if (error.empty()) error = read_walk_limits(cl, rq.limits);
  // Recorded apart from the limits, whose values cannot show whether a default was typed.
  for (const option_spec& o : walk_option_specs) rq.given_limits |= cl.has(o.name);
  for (const auto& [name, report] : {std::pair{"--csv", &rq.csv}, std::pair{"--json", &rq.json},
                                     std::pair{"--plot", &rq.plot}}) {
    if (cl.has(name)) *report = cl.value(name);
  }
  return error;
}
