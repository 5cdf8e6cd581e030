/*
 * Reads a start graph and turns it away at the first failing test: the file, its node count, its
 * walkability, then the run's bounds; a failure leaves an empty graph and an error led by the
 * file's name.
 */
#include "formats/start_graph.h"

#include "formats/sample_reader.h"
#include "formats/walkable.h"

start_read read_start_graph(const std::string& name, std::int32_t n_vars,
                            const walk_limits& limits) {
  start_read r;
  const auto fail = [&](const std::string& what) {
    r.error = name;
    r.error += ": ";
    r.error += what;
    r.graph = bit_graph{};
    return r;
  };
  sample_read s = read_sample_file(name, n_vars);
  if (!s.error.empty()) return fail(s.error);
  const std::size_t nodes = s.labels.size();
  // Must come before the graph is used: a header of another size gives labels but neither graph
  // nor error.
  if (nodes != static_cast<std::size_t>(n_vars)) {
    std::string what = "line 1: the graph has ";
    what += std::to_string(nodes);
    what += nodes == 1 ? " node" : " nodes";
    what += ", the run ";
    what += std::to_string(n_vars);
    what += " (n_vars)";
    return fail(what);
  }
  // The rows follow the header.
  std::string error;
  if (!check_walkable(s.graph, 2, error)) return fail(error);
  if (const std::string bound = broken_bound(s.graph, limits); !bound.empty()) {
    return fail("the graph breaks --" + bound);
  }
  r.graph = std::move(s.graph);
  return r;
}
