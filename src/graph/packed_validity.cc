// Protection by unions of closure rows, and the whole packed test.
#include <algorithm>
#include <bit>

#include "graph/bit_rows.h"
#include "graph/build_stop.h"
#include "graph/packed_validity.h"
#include "graph/reference_validity.h"

namespace packed {

using namespace rows;

namespace {

// Whether every node of `open` is protected for the component of i: reached
// from the head of a complex arrow whose tail i reaches. The cover of those
// heads grows one reached tail at a time, i itself first (on dense graphs
// its own complex arrows nearly always do), and stops as soon as it holds
// `open`.
bool covers(int i, const bit_matrix& reach, const bit_matrix& marks, const word* open,
            word* covered) {
  const int words = reach.words;
  clear(covered, words);
  // Adds the heads of k's complex arrows; true once `open` is covered.
  const auto take = [&](int k) {
    const word* m = marks.row(k);
    bool grew = false;
    for (int x = 0; x < words; ++x) {
      // A head already covered reaches nothing new: the closure is
      // transitive.
      for (word heads = m[x] & ~covered[x]; heads != 0; heads &= heads - 1) {
        const int l = x * 64 + std::countr_zero(heads);
        if (test(covered, l)) continue;
        or_into(covered, reach.row(l), words);
        grew = true;
      }
    }
    if (!grew) return false;
    for (int x = 0; x < words; ++x) {
      if ((open[x] & ~covered[x]) != 0) return false;
    }
    return true;
  };
  if (take(i)) return true;
  const word* from_i = reach.row(i);
  for (int w = 0; w < words; ++w) {
    for (word tails = from_i[w]; tails != 0; tails &= tails - 1) {
      const int k = w * 64 + std::countr_zero(tails);
      if (k != i && take(k)) return true;
    }
  }
  return false;
}

// The two protections of an arrow i -> j that nearly every unmarked arrow
// of a dense graph has: a complex arrow i -> l with an arrow l -> j, or a
// complex arrow q -> j from a node q that i reaches.
bool protected_nearby(const bit_graph& g, const bit_matrix& reach, const bit_matrix& marks,
                      int i, int j) {
  const int words = g.out.words;
  const word* m = marks.row(i);
  const word* from_i = reach.row(i);
  const word* oj = g.out.row(j);
  const word* ij = g.in.row(j);
  for (int w = 0; w < words; ++w) {
    const word parents = ij[w] & ~oj[w];
    if ((m[w] & parents) != 0) return true;
    for (word near = parents & from_i[w]; near != 0; near &= near - 1) {
      if (marks.test(w * 64 + std::countr_zero(near), j)) return true;
    }
  }
  return false;
}

}  // namespace

// All nodes of one component reach alike, so an arrow i -> j is protected
// when j is reached from the head of a complex arrow whose tail the
// component of i reaches: one cover per component holds all its members'
// unmarked arrows.
bool all_protected(const bit_graph& g, validity_workspace& ws,
                   const bit_matrix& reach, const bit_matrix& marks) {
  const int words = g.out.words;
  word* covered = ws.protection.covered.data();
  word* open = ws.protection.unmarked.data();
  for (int c = 0; c < ws.comp_count; ++c) {
    build_checkpoint();
    bool any_open = false;
    clear(open, words);
    for (int e = ws.comp_start[c]; e < ws.comp_start[c + 1]; ++e) {
      const int i = ws.members[e];
      const word* o = g.out.row(i);
      const word* in = g.in.row(i);
      const word* m = marks.row(i);
      for (int w = 0; w < words; ++w) {
        open[w] |= o[w] & ~in[w] & ~m[w];
        any_open = any_open || open[w] != 0;
      }
    }
    if (any_open && !covers(ws.members[ws.comp_start[c]], reach, marks, open, covered)) {
      return false;
    }
  }
  return true;
}

bool all_protected(const bit_graph& g, const neighbour_lists& lists,
                   validity_workspace& ws, const bit_matrix& reach,
                   const bit_matrix& marks) {
  const int words = g.out.words;
  word* covered = ws.protection.covered.data();
  word* open = ws.protection.unmarked.data();
  for (int c = 0; c < ws.comp_count; ++c) {
    build_checkpoint();
    bool any_open = false;
    for (int e = ws.comp_start[c]; e < ws.comp_start[c + 1]; ++e) {
      const int i = ws.members[e];
      for (const int j : lists.of(i)) {
        if (!is_arrow(g, i, j) || marks.test(i, j)) continue;
        if (!any_open) clear(open, words);
        any_open = true;
        open[j >> 6] |= word{1} << (j & 63);
      }
    }
    if (any_open && !covers(ws.members[ws.comp_start[c]], reach, marks, open, covered)) {
      return false;
    }
  }
  return true;
}

void note_open_tails(const bit_graph& g, const bit_matrix& marks, std::span<const int> nodes,
                     word* open) {
  const int words = g.out.words;
  for (const int i : nodes) {
    const word* o = g.out.row(i);
    const word* in = g.in.row(i);
    const word* m = marks.row(i);
    bool any_open = false;
    for (int w = 0; w < words && !any_open; ++w) any_open = (o[w] & ~in[w] & ~m[w]) != 0;
    const word bit = word{1} << (i & 63);
    open[i >> 6] = any_open ? open[i >> 6] | bit : open[i >> 6] & ~bit;
  }
}

bool all_protected(const bit_graph& g, validity_workspace& ws, const bit_matrix& reach,
                   const bit_matrix& marks, const word* open) {
  const int words = g.out.words;
  word* covered = ws.protection.covered.data();
  word* unmarked = ws.protection.unmarked.data();
  word* seen = ws.protection.seen.data();
  clear(seen, words);
  // One cover per component, for the arrows of all its open members.
  for (int w = 0; w < words; ++w) {
    for (word tails = open[w] & ~seen[w]; tails != 0; tails &= tails - 1) {
      const int i = w * 64 + std::countr_zero(tails);
      if (test(seen, i)) continue;
      const int c = ws.comp_of[i];
      or_into(seen, ws.comp_mask.row(c), words);
      clear(unmarked, words);
      bool left = false;
      for (int e = ws.comp_start[c]; e < ws.comp_start[c + 1]; ++e) {
        const int t = ws.members[e];
        if (!test(open, t)) continue;
        const word* o = g.out.row(t);
        const word* in = g.in.row(t);
        const word* m = marks.row(t);
        for (int x = 0; x < words; ++x) {
          for (word heads = o[x] & ~in[x] & ~m[x]; heads != 0; heads &= heads - 1) {
            const int j = x * 64 + std::countr_zero(heads);
            if (protected_nearby(g, reach, marks, t, j)) continue;
            unmarked[x] |= word{1} << (j & 63);
            left = true;
          }
        }
      }
      if (left && !covers(i, reach, marks, unmarked, covered)) return false;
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
