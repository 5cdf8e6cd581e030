#include "formats/walkable.h"

#include <stdexcept>

#include "graph/packed_validity.h"
#include "sampler/packed_engine.h"

bool check_walkable(const bit_graph& g, std::size_t first, std::string& error) {
  std::string what = "line ";
  what += std::to_string(first);
  what += ": the graph (lines ";
  what += std::to_string(first);
  what += " to ";
  what += std::to_string(first + static_cast<std::size_t>(node_count(g)) - 1);
  what += ")";
  try {
    packed_engine e(g);
    if (!packed::all_protected(e.graph, e.ws, e.reach, e.marks)) {
      what += " is not valid: an arrow is neither a complex arrow nor protected by one";
      error = what;
      return false;
    }
  } catch (const std::invalid_argument&) {
    what += " has a cycle through an arrow";
    error = what;
    return false;
  }
  return true;
}

std::string broken_bound(const bit_graph& g, const walk_limits& limits) {
  if (!limits.bounded()) return {};
  const packed_engine e(g);
  return limited_rules(limits, e).broken_bound();
}
