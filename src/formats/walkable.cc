/*
 * Judges whether a walk can hold a graph by building the walk's own engine from it: an
 * invalid_argument thrown on the way is reported as a cycle, and an unprotected arrow as an
 * invalid graph.
 */
#include "formats/walkable.h"

#include <stdexcept>

#include "graph/packed_validity.h"
#include "sampler/packed_engine.h"

std::string walk_problem(const bit_graph& g) {
  try {
    packed_engine e(g);
    if (!packed::all_protected(e.graph, e.ws, e.reach, e.marks)) {
      return "is not valid: an arrow is neither a complex arrow nor protected by one";
    }
  } catch (const std::invalid_argument&) {
    return "has a cycle through an arrow";
  }
  return {};
}

bool check_walkable(const bit_graph& g, std::size_t first, std::string& error) {
  const std::string problem = walk_problem(g);
  if (problem.empty()) return true;
  std::string what = "line ";
  what += std::to_string(first);
  what += ": the graph (lines ";
  what += std::to_string(first);
  what += " to ";
  what += std::to_string(first + static_cast<std::size_t>(node_count(g)) - 1);
  what += ") ";
  what += problem;
  error = what;
  return false;
}

std::string broken_bound(const bit_graph& g, const walk_limits& limits) {
  if (!limits.bounded()) return {};
  // No exception is caught here, so the graph must have passed check_walkable first.
  const packed_engine e(g);
  return limited_rules(limits, e).broken_bound();
}
