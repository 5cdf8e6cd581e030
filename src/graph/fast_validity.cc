// The fast validity test: complexes by one search per pair of tails into a
// line component, protection by unions of closure rows.
#include <algorithm>
#include <stdexcept>

#include "bit_rows.h"
#include "graph.h"

namespace fast {

using namespace rows;

namespace {

// The nodes of `allowed` joined to `seeds` by lines within `allowed`
// (the seeds included; they must lie in `allowed`).
void spread_within(const bit_graph& g, const word* allowed, word* region,
                   word* frontier, word* next, int words) {
  copy(frontier, region, words);
  bool growing = any(frontier, words);
  while (growing) {
    clear(next, words);
    for_each_bit(frontier, words, [&](int v) {
      const word* o = g.out.row(v);
      const word* i = g.in.row(v);
      for (int w = 0; w < words; ++w) next[w] |= o[w] & i[w];
    });
    growing = false;
    for (int w = 0; w < words; ++w) {
      next[w] &= allowed[w] & ~region[w];
      region[w] |= next[w];
      growing = growing || next[w] != 0;
    }
    std::swap(frontier, next);
  }
}

// Marks tail -> h for the unmarked heads h in `heads` that have a line into
// the far side (the other tail's heads) or into the part of `between` that
// line paths within it join to the far side.
void mark_joined(const bit_graph& g, validity_workspace& ws, bit_matrix& marks,
                 int tail, const word* heads, const word* far_heads,
                 const word* between) {
  const int words = g.out.words;
  word* region = scratch(ws, 4);
  word* frontier = scratch(ws, 5);
  word* next = scratch(ws, 6);
  word* lines = scratch(ws, 7);
  clear(region, words);
  for_each_bit(far_heads, words, [&](int x) {
    lines_of(g, x, lines);
    for (int w = 0; w < words; ++w) region[w] |= lines[w] & between[w];
  });
  spread_within(g, between, region, frontier, next, words);
  or_into(region, far_heads, words);
  word* mark_row = marks.row(tail);
  for_each_bit(heads, words, [&](int h) {
    if (test(mark_row, h)) return;
    lines_of(g, h, lines);
    for (int w = 0; w < words; ++w) {
      if ((lines[w] & region[w]) != 0) {
        mark_row[h >> 6] |= word{1} << (h & 63);
        return;
      }
    }
  });
}

// The complexes through the non-adjacent tails a and b into one component.
void mark_pair(const bit_graph& g, validity_workspace& ws, bit_matrix& marks,
               const word* component, int a, const word* out_a, int b,
               const word* out_b) {
  const int words = g.out.words;
  word* only_a = scratch(ws, 1);
  word* only_b = scratch(ws, 2);
  word* between = scratch(ws, 3);
  word* marks_a = marks.row(a);
  word* marks_b = marks.row(b);
  bool a_open = false;
  bool b_open = false;
  for (int w = 0; w < words; ++w) {
    const word shared = out_a[w] & out_b[w];  // a -> c <- b
    marks_a[w] |= shared;
    marks_b[w] |= shared;
    only_a[w] = out_a[w] & ~out_b[w];
    only_b[w] = out_b[w] & ~out_a[w];
    between[w] = component[w] & ~out_a[w] & ~out_b[w];
    a_open = a_open || (only_a[w] & ~marks_a[w]) != 0;
    b_open = b_open || (only_b[w] & ~marks_b[w]) != 0;
  }
  if (!any(only_a, words) || !any(only_b, words)) return;
  if (a_open) mark_joined(g, ws, marks, a, only_a, only_b, between);
  if (b_open) mark_joined(g, ws, marks, b, only_b, only_a, between);
}

}  // namespace

void mark_complexes(const bit_graph& g, validity_workspace& ws, bit_matrix& marks) {
  const int words = g.out.words;
  std::fill(marks.bits.begin(), marks.bits.end(), word{0});
  word* entering = scratch(ws, 0);
  for (int c = 0; c < ws.comp_count; ++c) {
    clear(entering, words);
    for (int k = ws.comp_start[c]; k < ws.comp_start[c + 1]; ++k) {
      const word* o = g.out.row(ws.members[k]);
      const word* i = g.in.row(ws.members[k]);
      for (int w = 0; w < words; ++w) entering[w] |= i[w] & ~o[w];
    }
    ws.tails.clear();
    for_each_bit(entering, words, [&](int t) { ws.tails.push_back(t); });
    if (ws.tails.size() < 2) continue;
    const word* component = ws.comp_mask.row(c);
    for (std::size_t k = 0; k < ws.tails.size(); ++k) {
      const int t = ws.tails[k];
      word* r = ws.tail_out.row(static_cast<int>(k));
      const word* o = g.out.row(t);
      const word* i = g.in.row(t);
      for (int w = 0; w < words; ++w) r[w] = o[w] & ~i[w] & component[w];
    }
    for (std::size_t x = 0; x < ws.tails.size(); ++x) {
      const int a = ws.tails[x];
      for (std::size_t y = x + 1; y < ws.tails.size(); ++y) {
        const int b = ws.tails[y];
        if (adjacent(g, a, b)) continue;
        mark_pair(g, ws, marks, component, a, ws.tail_out.row(static_cast<int>(x)), b,
                  ws.tail_out.row(static_cast<int>(y)));
      }
    }
  }
}

bool all_protected(const bit_graph& g, validity_workspace& ws,
                   const bit_matrix& reach, const bit_matrix& marks) {
  const int n = g.out.n;
  const int words = g.out.words;
  word* complex_tails = scratch(ws, 0);
  word* covered = scratch(ws, 1);
  word* unmarked = scratch(ws, 2);
  clear(complex_tails, words);
  // protect[k]: everything the heads of k's complex arrows reach.
  for (int k = 0; k < n; ++k) {
    const word* m = marks.row(k);
    if (!any(m, words)) continue;
    complex_tails[k >> 6] |= word{1} << (k & 63);
    word* p = ws.protect.row(k);
    clear(p, words);
    for_each_bit(m, words, [&](int l) { or_into(p, reach.row(l), words); });
  }
  // An arrow i -> j is protected when j lies in protect[k] for a complex
  // tail k that i reaches; all nodes of one component reach alike.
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
        clear(covered, words);
        const word* r = reach.row(i);
        for (int w = 0; w < words; ++w) {
          word bits = r[w] & complex_tails[w];
          while (bits != 0) {
            or_into(covered, ws.protect.row(w * 64 + std::countr_zero(bits)), words);
            bits &= bits - 1;
          }
        }
        have_cover = true;
      }
      for (int w = 0; w < words; ++w) {
        if ((unmarked[w] & ~covered[w]) != 0) return false;
      }
    }
  }
  return true;
}

bool is_valid_graph(const bit_graph& g, bit_matrix& reach, bit_matrix& marks,
                    validity_workspace& ws) {
  find_line_components(g, ws);
  if (closure_by_components(g, ws, reach)) {
    mark_complexes(g, ws, marks);
    return all_protected(g, ws, reach, marks);
  }
  // A cycle through an arrow: outside the walk's graphs, so the plain search.
  const int n = g.out.n;
  if (node_count != n) throw std::logic_error("node_count differs from the graph");
  graph_matrix graph = make_matrix(n);
  graph_matrix r = make_matrix(n);
  graph_matrix m = make_matrix(n);
  to_graph_matrix(g, graph);
  const bool valid = ::is_valid_graph(graph, r, m);
  to_bit_matrix(r, reach);
  to_bit_matrix(m, marks);
  return valid;
}

bool is_valid_graph(const graph_matrix& graph, graph_matrix& reach,
                    graph_matrix& marks) {
  const int n = static_cast<int>(graph.size());
  const bit_graph g = to_bit_graph(graph);
  bit_matrix r = make_bit_matrix(n);
  bit_matrix m = make_bit_matrix(n);
  validity_workspace ws = make_validity_workspace(n);
  const bool valid = is_valid_graph(g, r, m, ws);
  to_int_matrix(r, reach);
  to_int_matrix(m, marks);
  return valid;
}

}  // namespace fast
