#include "cli/walk_options.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>

#include "sampler/chain_streams.h"

namespace {

struct bound_option {
  std::string_view name;  // its range is the table's
  std::string_view label;
  std::int64_t walk_limits::*field;
};

constexpr std::array<bound_option, 3> bound_options = {{
    {"--max-degree", "Max degree", &walk_limits::max_degree},
    {"--max-parents", "Max parents", &walk_limits::max_parents},
    {"--max-edges", "Max edges", &walk_limits::max_edges},
}};

}  // namespace

std::string read_walk_limits(const command_line& cl, walk_limits& limits) {
  for (const bound_option& b : bound_options) {
    if (!cl.has(b.name)) continue;
    std::int64_t v = 0;
    if (std::string problem = read_integer_option(cl, table_option(walk_option_specs, b.name), v);
        !problem.empty()) {
      return problem;
    }
    limits.*b.field = v;
  }
  if (cl.has("--edge-weight") && !(parse_decimal(cl.value("--edge-weight"), limits.edge_weight) && limits.edge_weight > 0)) {
    return "invalid --edge-weight '" + cl.value("--edge-weight") +
           "': expected a decimal number greater than 0, such as 0.5";
  }
  return "";
}

void print_walk_limits(const command_line& cl, std::ostream& out) {
  for (const bound_option& b : bound_options) {
    if (cl.has(b.name)) out << b.label << ": " << cl.value(b.name) << std::endl;
  }
  if (cl.has("--edge-weight")) out << "Edge weight: " << cl.value("--edge-weight") << std::endl;
  // The walk's threshold for a pair of arrows is W^2 2^32 in double
  // precision; when that is 0 no draw passes it, no pair is ever added, and
  // without a first complex no arrow is ever valid.
  walk_limits limits;
  if (read_walk_limits(cl, limits).empty() && limits.edge_weight < 1.0 &&
      limits.edge_weight * limits.edge_weight * draw_values == 0.0) {
    out << "note: --edge-weight " << cl.value("--edge-weight")
        << " is so small that no pair of arrows is ever added: the walk keeps to undirected "
           "graphs"
        << std::endl;
  }
}
