/*
 * Turns a parsed command line into an exact_count_request, one check after another, and returns
 * the message of the first problem; rq may then be partly filled and should not be used. The
 * caller supplies the limits for N and for --list.
 */
#include "cli/count_front.h"

#include <cstdint>

#include "cli/pages.h"
#include "cli/walk_options.h"

std::string read_exact_count(const command_line& cl, int most_nodes, int most_listed_nodes,
                             exact_count_request& rq) {
  if (cl.positional.size() != 1) return "expected one argument N";
  std::int64_t v = 0;
  // The most nodes are the census's, known once it runs: not the table's.
  if (std::string problem = read_integer("N", cl.positional[0], {1, most_nodes}, v);
      !problem.empty()) {
    return problem;
  }
  rq.nodes = static_cast<int>(v);
  // Without --threads v keeps this 0, which means one per core; otherwise N would be taken as the
  // number of threads.
  v = 0;
  if (std::string problem = read_integer_option(cl, count_page(), "--threads", v);
      !problem.empty()) {
    return problem;
  }
  rq.threads = static_cast<int>(v);
  if (cl.has("--list")) {
    if (rq.nodes > most_listed_nodes) {
      return "--list is not available above " + std::to_string(most_listed_nodes) + " nodes";
    }
    rq.list = cl.value("--list");
  }
  rq.stats = cl.has("--stats");
  if (cl.has("--edge-weight")) rq.edge_weight = cl.value("--edge-weight");
  return read_walk_limits(cl, rq.limits);
}
