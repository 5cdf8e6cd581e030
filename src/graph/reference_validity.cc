#include "graph/reference_validity.h"

#include <vector>

#include "graph/build_stop.h"

namespace {

struct search_state {
  const graph_matrix& graph;
  graph_matrix& marks;
  std::vector<std::int32_t> visited;
  int n;
};

// Extends the induced path start_tail -> start_head - ... - end, whose nodes
// are exactly the visited ones. Skipping every node adjacent to the path
// (except at its end) keeps the path induced, so each arrow x -> end found
// closes a complex.
void extend_complex(search_state& s, int start_tail, int start_head, int end) {
  build_checkpoint();  // each call scans O(n^2) pairs
  const graph_matrix& g = s.graph;
  for (int x = 0; x < s.n; ++x) {
    if (s.visited[x] == 1) continue;
    bool touches_path = false;
    for (int y = 0; y < s.n && !touches_path; ++y) {
      touches_path = y != end && s.visited[y] == 1 && adjacent(g, x, y);
    }
    if (touches_path) continue;
    if (is_arrow(g, x, end)) {
      s.marks[start_tail][start_head] = 1;
      s.marks[x][end] = 1;
    } else if (is_line(g, x, end)) {
      s.visited[x] = 1;
      extend_complex(s, start_tail, start_head, x);
      s.visited[x] = 0;
    }
  }
}

// A complex read from its other end is again a complex, so an arrow already
// marked by an earlier search need not be searched from.
void find_complexes(search_state& s) {
  for (int i = 0; i < s.n; ++i) {
    for (int j = 0; j < s.n; ++j) {
      if (!is_arrow(s.graph, i, j) || s.marks[i][j] == 1) continue;
      s.visited[i] = s.visited[j] = 1;
      extend_complex(s, i, j, j);
      s.visited[i] = s.visited[j] = 0;
    }
  }
}

bool is_protected(const graph_matrix& reach, const graph_matrix& marks, int i,
                  int j) {
  const int n = node_count(reach);
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l < n; ++l) {
      if (marks[k][l] == 1 && reach[i][k] == 1 && reach[l][j] == 1) return true;
    }
  }
  return false;
}

}  // namespace

bool is_valid_graph(const graph_matrix& graph, graph_matrix& reach,
                    graph_matrix& marks) {
  const int n = node_count(graph);
  search_state s{graph, marks, std::vector<std::int32_t>(static_cast<std::size_t>(n), 0), n};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) marks[i][j] = 0;
  }
  find_complexes(s);
  compute_reach(graph, reach);
  for (int i = 0; i < n; ++i) {
    build_checkpoint();
    for (int j = 0; j < n; ++j) {
      if (is_arrow(graph, i, j) && marks[i][j] == 0 &&
          !is_protected(reach, marks, i, j)) {
        return false;
      }
    }
  }
  return true;
}
