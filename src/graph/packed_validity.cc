// Protection by unions of closure rows, and the whole packed test.
#include <algorithm>

#include "graph/bit_rows.h"
#include "graph/packed_validity.h"
#include "graph/reference_validity.h"

namespace packed {

using namespace rows;

namespace {

// What the component of i protects: the nodes reached from the heads of
// the complex arrows whose tails i reaches, into `covered` (`heads` is
// scratch).
[[gnu::always_inline]] inline void cover_of(int i, const bit_matrix& reach,
                                            const bit_matrix& marks, word* heads, word* covered) {
  const int words = reach.words;
  clear(heads, words);
  for_each_bit(reach.row(i), words, [&](int k) { or_into(heads, marks.row(k), words); });
  // A head already covered reaches nothing new: the closure is transitive.
  clear(covered, words);
  for_each_bit(heads, words, [&](int l) {
    if (!test(covered, l)) or_into(covered, reach.row(l), words);
  });
}

}  // namespace

bool all_protected(const bit_graph& g, validity_workspace& ws,
                   const bit_matrix& reach, const bit_matrix& marks) {
  const int words = g.out.words;
  word* heads = ws.protection.heads.data();
  word* covered = ws.protection.covered.data();
  word* unmarked = ws.protection.unmarked.data();
  // All nodes of one component reach alike, so an arrow i -> j is protected
  // when j is reached from the head of a complex arrow whose tail the
  // component of i reaches.
  for (int c = 0; c < ws.comp_count; ++c) {
    bool have_cover = false;
    for (int e = ws.comp_start[c]; e < ws.comp_start[c + 1]; ++e) {
      const int i = ws.members[e];
      const word* o = g.out.row(i);
      const word* in = g.in.row(i);
      const word* m = marks.row(i);
      bool open = false;
      for (int w = 0; w < words; ++w) {
        unmarked[w] = o[w] & ~in[w] & ~m[w];
        open = open || unmarked[w] != 0;
      }
      if (!open) continue;
      if (!have_cover) {
        cover_of(i, reach, marks, heads, covered);
        have_cover = true;
      }
      for (int w = 0; w < words; ++w) {
        if ((unmarked[w] & ~covered[w]) != 0) return false;
      }
    }
  }
  return true;
}

bool all_protected(const bit_graph& g, const neighbour_lists& lists,
                   validity_workspace& ws, const bit_matrix& reach,
                   const bit_matrix& marks) {
  word* heads = ws.protection.heads.data();
  word* covered = ws.protection.covered.data();
  for (int c = 0; c < ws.comp_count; ++c) {
    bool have_cover = false;
    for (int e = ws.comp_start[c]; e < ws.comp_start[c + 1]; ++e) {
      const int i = ws.members[e];
      const std::span<const int> near = lists.of(i);
      const auto unmarked = [&](int j) { return is_arrow(g, i, j) && !marks.test(i, j); };
      if (std::none_of(near.begin(), near.end(), unmarked)) continue;
      if (!have_cover) {
        cover_of(i, reach, marks, heads, covered);
        have_cover = true;
      }
      for (const int j : near) {
        if (unmarked(j) && !test(covered, j)) return false;
      }
    }
  }
  return true;
}

bool is_valid(const bit_graph& g, bit_matrix& reach, bit_matrix& marks,
              validity_workspace& ws) {
  find_line_components(g, ws);
  if (closure_by_components(g, ws, reach)) {
    mark_complexes(g, ws, marks);
    return all_protected(g, ws, reach, marks);
  }
  // A cycle through an arrow: outside the walk's graphs, so the plain search.
  const int n = node_count(g);
  graph_matrix graph = make_matrix(n);
  graph_matrix r = make_matrix(n);
  graph_matrix m = make_matrix(n);
  to_graph_matrix(g, graph);
  const bool valid = ::is_valid_graph(graph, r, m);
  to_bit_matrix(r, reach);
  to_bit_matrix(m, marks);
  return valid;
}

}  // namespace packed
