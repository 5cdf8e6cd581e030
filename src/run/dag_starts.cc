/*
 * Reads the random-dag start option and draws the graphs that chains begin from. Option text goes
 * through names_dag_start, then read_dag_start, into a request whose density may stay unset. Both
 * graph functions build their generator from seed, chain and copy alone, so the order in which
 * chains start changes nothing.
 */
#include "run/dag_starts.h"

#include <algorithm>
#include <random>

#include "formats/number_text.h"
#include "graph/build_stop.h"
#include "graph/largest_chain_graph.h"
#include "sampler/dag_start.h"

namespace {

constexpr std::string_view kind = "random-dag";

}  // namespace

bool names_dag_start(std::string_view value) {
  // What follows the kind must begin with a colon, so random-dagger does not match; the size test
  // keeps the index in range.
  return value == kind || (value.starts_with(kind) && value.size() > kind.size() &&
                           value[kind.size()] == ':');
}

std::string read_dag_start(std::string_view value, dag_start_request& request) {
  request = {};
  if (value == kind) return {};
  // The value must have passed names_dag_start: otherwise there may be no colon to skip, and
  // substr throws on a text shorter than the kind.
  const std::string_view text = value.substr(kind.size() + 1);
  double p = 0;
  if (!parse_decimal(text, p) || p > 1.0) {
    return "invalid --start density '" + std::string(text) +
           "': expected a decimal from 0 to 1, as in random-dag:0.5";
  }
  request.density = p;
  return {};
}

double start_density(const dag_start_request& request, std::uint32_t chain) {
  return request.density ? *request.density : spread_density(chain);
}

std::optional<bit_graph> dag_start_graph(std::int32_t n, std::uint32_t seed,
                                         std::uint32_t chain, std::uint32_t copy,
                                         const dag_start_request& request,
                                         const std::function<bool()>& go_on) {
  return unless_stopped(go_on, [&] {
    std::mt19937 gen = dag_start_generator(seed, chain, copy);
    return random_dag_start(n, start_density(request, chain), gen);
  });
}

start_side independent_start_side(const walk_limits& limits, std::uint32_t chain) {
  return !limits.plain() && chain % 2 == 1 ? start_side::undirected : start_side::dag;
}

const char* start_side_name(start_side side) {
  return side == start_side::dag ? "random-dag" : "random-undirected";
}

double independent_start_density(const walk_limits& limits, std::uint32_t chain) {
  const double p = spread_density(chain);
  if (limits.edge_weight == 1.0) return p;
  const double w = limits.edge_weight;
  // With W = 3 the factor is 6 / 4 = 1.5: a density of 0.5 becomes 0.75, while 0.8 would give 1.2
  // and is cut to 1.
  return std::min(1.0, p * 2 * w / (1 + w));
}

std::optional<bit_graph> independent_start_graph(std::int32_t n, std::uint32_t seed,
                                                 std::uint32_t chain, std::uint32_t copy,
                                                 const walk_limits& limits,
                                                 const std::function<bool()>& go_on) {
  return unless_stopped(go_on, [&] {
    std::mt19937 gen = dag_start_generator(seed, chain, copy);
    const double p = independent_start_density(limits, chain);
    if (independent_start_side(limits, chain) == start_side::undirected) {
      return bounded_random_undirected(n, p, gen, limits);
    }
    // Only the DAG is reduced to its largest chain graph; the undirected graph above is returned
    // as drawn.
    return largest_chain_graph(bounded_random_dag(n, p, gen, limits));
  });
}
