#include "sampler/packed_engine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <span>
#include <utility>

#include "graph/bit_rows.h"

packed_engine::packed_engine(bit_graph g)
    : graph(std::move(g)),
      reach(make_bit_matrix(node_count(graph))),
      cand_reach(make_bit_matrix(node_count(graph))),
      marks(make_bit_matrix(node_count(graph))),
      cand_marks(make_bit_matrix(node_count(graph))),
      ws(make_validity_workspace(node_count(graph))),
      cand_ws(make_validity_workspace(node_count(graph))),
      comp_rows(make_bit_matrix(node_count(graph))),
      touched_epoch(static_cast<std::size_t>(node_count(graph)), -1),
      whole_comp(static_cast<std::size_t>(node_count(graph)), 0),
      open_tails(static_cast<std::size_t>(reach.words), 0),
      cand_open_tails(static_cast<std::size_t>(reach.words), 0),
      pair_rows(static_cast<std::size_t>(reach.words), 0),
      hit_by_first(static_cast<std::size_t>(reach.words), 0),
      hit_by_second(static_cast<std::size_t>(reach.words), 0),
      lists(make_neighbour_lists(node_count(graph), list_slots(node_count(graph)))),
      degree(static_cast<std::size_t>(node_count(graph)), 0) {
  const auto n = static_cast<std::size_t>(node_count(graph));
  touched.reserve(n);
  reach_differs.rows.reserve(2 * n);
  marks_differ.rows.reserve(2 * n);
  for (int v = 0; v < node_count(graph); ++v) {
    const word* o = graph.out.row(v);
    const word* i = graph.in.row(v);
    int& d = degree[static_cast<std::size_t>(v)];
    for (int w = 0; w < graph.out.words; ++w) d += std::popcount(o[w] | i[w]);
    over_half += static_cast<int>(d > lists.slots / 2);
    over_full += static_cast<int>(d > lists.slots);
  }
  listed = over_half == 0;
  if (listed) list_neighbours(graph, lists);
  // The walk only ever holds graphs without cycles through an arrow.
  if (listed) {
    packed::find_line_components(graph, lists, ws);
  } else {
    packed::find_line_components(graph, ws);
  }
  if (!packed::closure_by_components(graph, ws, reach)) {
    throw std::invalid_argument("the walk cannot start from a graph with a cycle "
                                "through an arrow");
  }
  packed::mark_complexes(graph, ws, marks);
  std::vector<int> all(n);
  for (std::size_t v = 0; v < n; ++v) all[v] = static_cast<int>(v);
  packed::note_open_tails(graph, marks, all, open_tails.data());
}

std::size_t packed_engine::heap_bytes() const {
  return ::heap_bytes(graph.out) + ::heap_bytes(graph.in) + ::heap_bytes(reach) +
         ::heap_bytes(cand_reach) + ::heap_bytes(marks) + ::heap_bytes(cand_marks) +
         ::heap_bytes(reach_differs.rows) + ::heap_bytes(marks_differ.rows) +
         ::heap_bytes(ws) + ::heap_bytes(cand_ws) + ::heap_bytes(touched) +
         ::heap_bytes(comp_rows) + ::heap_bytes(touched_epoch) + ::heap_bytes(whole_comp) +
         ::heap_bytes(open_tails) + ::heap_bytes(cand_open_tails) + ::heap_bytes(pair_rows) +
         ::heap_bytes(hit_by_first) + ::heap_bytes(hit_by_second) +
         ::heap_bytes(lists) + ::heap_bytes(degree);
}

// Half a row's words per node: the lists hold at most a quarter of a bit
// matrix, and cost at most half its words to follow.
int packed_engine::list_slots(int n) { return std::max(8, words_for(n) / 2); }

void packed_engine::follow_adjacency(int a, int b, bool joined) {
  const int step = joined ? 1 : -1;
  const int half = lists.slots / 2;
  for (const int v : {a, b}) {
    int& d = degree[static_cast<std::size_t>(v)];
    const int before = d;
    d += step;
    over_half += static_cast<int>(d > half) - static_cast<int>(before > half);
    over_full += static_cast<int>(d > lists.slots) - static_cast<int>(before > lists.slots);
  }
  if (listed) {
    if (over_full > 0) {
      listed = false;
    } else if (joined) {
      join(lists, a, b);
    } else {
      part(lists, a, b);
    }
  } else if (over_half == 0) {
    list_neighbours(graph, lists);
    listed = true;
  }
}

double packed_engine::bytes_for(int n) {
  const auto size = static_cast<double>(n);
  const auto row = static_cast<double>(static_cast<std::size_t>(words_for(n)) * sizeof(word));
  const double matrices = 7.0 * static_cast<double>(bit_matrix_bytes(n));
  const double workspaces = 2.0 * static_cast<double>(workspace_bytes(n));
  // touched, the two differing row lists (2n each), touched_epoch, whole_comp,
  // degree, the list counts and the lists
  const double arrays =
      size * (sizeof(int) * (7.0 + list_slots(n)) + sizeof(std::int64_t) + sizeof(char));
  return matrices + workspaces + arrays + 5.0 * row;
}

namespace {

void set_bit(bit_row& r, int j) { r[j >> 6] |= word{1} << (j & 63); }

}  // namespace

void packed_engine::sync(bit_matrix& cand, const bit_matrix& current, differing& d) {
  if (d.all) {
    cand.bits = current.bits;
  } else {
    for (const int r : d.rows) {
      std::copy(current.row(r), current.row(r) + current.words, cand.row(r));
    }
  }
  d.rows.clear();
  d.all = false;
}

void packed_engine::close_candidate_with_arrow(int a, int b) { pending = {a, b}; }

void packed_engine::touch(int c, bool whole, const word* rows) {
  if (touched_epoch[c] != test_epoch) {
    touched_epoch[c] = test_epoch;
    whole_comp[c] = 0;
    std::fill(comp_rows.row(c), comp_rows.row(c) + comp_rows.words, word{0});
    touched.push_back(c);
  }
  if (whole) whole_comp[c] = 1;
  if (rows != nullptr) {
    word* r = comp_rows.row(c);
    for (int w = 0; w < comp_rows.words; ++w) r[w] |= rows[w];
  }
}

// The marks into a component depend only on its lines, the arrows into it
// and which of its tails are adjacent. A new or removed line changes the
// components of its ends as a whole. An arrow x -> y changes, in the
// component of y, only the rows of x and of the tails that x could pair with
// (those not adjacent to x). Every component that x and y both send arrows
// into sees the two as tails that are now adjacent or no longer so: there
// only their own rows change. A component of one node, the common case on
// dense graphs, has its few marks set here at once; the others are searched
// again by the test.
//
// A row other than x's keeps its heads, its neighbours and so the part of
// the component its paths may cross; a new arrow x -> y only gives it a
// partner or a partner's head more, a removed one only takes one away. So
// in y's component a new arrow can only add marks, and a row whose arrows
// are all marked already (not an open tail) keeps them; a removed one only
// takes away the complexes that x -> y closed, and another tail of y not
// adjacent to the row closes each of them as well. Where x and y both send
// arrows, a new arrow only costs x and y each other as partners, and a
// removed one only lets them pair: a row keeps its marks there when its
// marked arrows all still pair at their heads, or when they were all
// marked. The second arrow of a pair is its own change, so every row that
// the pair can cost or give a mark is still searched.
void packed_engine::add_changed_pair(const validity_workspace& w, int x, int y, bool line,
                                     bool added) {
  using packed::rows::words_holding;
  const word* ox = graph.out.row(x);
  const word* ix = graph.in.row(x);
  const word* oy = graph.out.row(y);
  const word* iy = graph.in.row(y);
  const int words = reach.words;
  const auto lone = [&](int c) { return w.comp_start[c + 1] - w.comp_start[c] == 1; };
  // Whether every arrow from t into component c (in the words `span` of
  // its mask) was marked before.
  const auto all_marked = [&](int t, int c, packed::rows::word_span span) {
    if (lone(c)) return marks.test(t, w.members[w.comp_start[c]]);
    const word* o = graph.out.row(t);
    const word* i = graph.in.row(t);
    const word* m = marks.row(t);
    const word* mask = w.comp_mask.row(c);
    for (int k = span.low; k < span.high; ++k) {
      if ((o[k] & ~i[k] & mask[k] & ~m[k]) != 0) return false;
    }
    return true;
  };
  // Whether every marked arrow from t into component c still has a tail
  // of its head that t is not adjacent to: then it stays complex.
  const auto still_paired = [&](int t, int c, packed::rows::word_span span) {
    if (lone(c)) return false;  // as cheap to set at once
    const word* o = graph.out.row(t);
    const word* i = graph.in.row(t);
    const word* m = marks.row(t);
    const word* mask = w.comp_mask.row(c);
    for (int k = span.low; k < span.high; ++k) {
      for (word bits = o[k] & ~i[k] & mask[k] & m[k]; bits != 0; bits &= bits - 1) {
        if (!packed::pairs_at_head(graph, t, k * 64 + std::countr_zero(bits))) return false;
      }
    }
    return true;
  };
  // Whether row t keeps its marks into c when it can only gain or only
  // lose some.
  const auto kept = [&](int t, int c, packed::rows::word_span span, bool gains) {
    return gains ? all_marked(t, c, span) : still_paired(t, c, span);
  };
  const int c = w.comp_of[y];
  if (line) {
    touch(w.comp_of[x], true, nullptr);
    touch(c, true, nullptr);
  } else if (lone(c)) {
    remark_lone(x, y);
    for (int k = 0; k < words; ++k) {
      for (word bits = iy[k] & ~oy[k] & ~(ox[k] | ix[k]); bits != 0; bits &= bits - 1) {
        const int t = k * 64 + std::countr_zero(bits);
        if (t == x) continue;
        if (!added) {
          if (marks.test(t, y)) remark_lone(t, y);  // unmarked, it stays so
        } else if (!cand_marks.test(t, y)) {
          cand_marks.set(t, y);  // x -> y <- t
          marks_differ.rows.push_back(t);
        }
      }
    }
  } else {
    const word* mask = w.comp_mask.row(c);
    const packed::rows::word_span span = words_holding(mask, words);
    packed::tails_of(graph, w, c, pair_rows.data());
    for (int k = 0; k < words; ++k) {
      pair_rows[k] &= ~(ox[k] | ix[k]);
      // A row whose arrows are all marked has nothing to gain.
      if (added) pair_rows[k] &= open_tails[k];
      for (word bits = pair_rows[k]; bits != 0; bits &= bits - 1) {
        const int t = k * 64 + std::countr_zero(bits);
        // A complex of t that x -> y closed, another tail of y not adjacent
        // to t closes as well.
        const bool unchanged =
            added ? all_marked(t, c, span) : packed::partner_at_head(graph, t, y);
        if (unchanged) pair_rows[k] &= ~(word{1} << (t & 63));
      }
    }
    set_bit(pair_rows, x);
    touch(c, false, pair_rows.data());
    // A removed arrow may leave x with no arrow into the component.
    word* stale = cand_marks.row(x);
    for (int k = span.low; k < span.high; ++k) stale[k] &= ~mask[k];
    marks_differ.rows.push_back(x);
  }
  std::fill(pair_rows.begin(), pair_rows.end(), word{0});
  // Without a line, x and y only lose or only gain partners where they both
  // send arrows: first at the nodes without lines, at once, then in the
  // components with lines.
  const word* lone_nodes = w.lone.data();
  for (int k = 0; k < words; ++k) {
    for (word both = ox[k] & ~ix[k] & oy[k] & ~iy[k] & lone_nodes[k]; both != 0;
         both &= both - 1) {
      const int h = k * 64 + std::countr_zero(both);
      if (line || marks.test(x, h) == added) remark_lone(x, h);
      if (line || marks.test(y, h) == added) remark_lone(y, h);
    }
  }
  std::fill(hit_by_first.begin(), hit_by_first.end(), word{0});
  std::fill(hit_by_second.begin(), hit_by_second.end(), word{0});
  for (int k = 0; k < words; ++k) {
    for (word bits = ox[k] & ~ix[k] & ~lone_nodes[k]; bits != 0; bits &= bits - 1) {
      set_bit(hit_by_first, w.comp_of[k * 64 + std::countr_zero(bits)]);
    }
    for (word bits = oy[k] & ~iy[k] & ~lone_nodes[k]; bits != 0; bits &= bits - 1) {
      set_bit(hit_by_second, w.comp_of[k * 64 + std::countr_zero(bits)]);
    }
  }
  for (int k = 0; k < words; ++k) {
    for (word both = hit_by_first[k] & hit_by_second[k]; both != 0; both &= both - 1) {
      const int d = k * 64 + std::countr_zero(both);
      const packed::rows::word_span span = words_holding(w.comp_mask.row(d), words);
      const bool x_kept = !line && kept(x, d, span, !added);
      const bool y_kept = !line && kept(y, d, span, !added);
      if (!x_kept || !y_kept) {
        if (!x_kept) set_bit(pair_rows, x);
        if (!y_kept) set_bit(pair_rows, y);
        touch(d, false, pair_rows.data());
        pair_rows[x >> 6] = 0;
        pair_rows[y >> 6] = 0;
      }
    }
  }
}

void packed_engine::remark_lone(int t, int h) {
  const bool complex = packed::pairs_at_head(graph, t, h);
  if (cand_marks.test(t, h) == complex) return;
  if (complex) {
    cand_marks.set(t, h);
  } else {
    cand_marks.clear(t, h);
  }
  marks_differ.rows.push_back(t);
}

bool packed_engine::test(const change& ch) {
  pending = {};
  // Only lines change the line components: arrow moves work on those of the
  // current graph, line moves on fresh ones that replace them on acceptance.
  const bool line =
      ch.kind == move_kind::add_line || ch.kind == move_kind::remove_line;
  lines_changed = line;
  validity_workspace& w = line ? cand_ws : ws;
  if (line) {
    if (listed) {
      packed::find_line_components(graph, lists, w);
    } else {
      packed::find_line_components(graph, w);
    }
  }
  // Adding edges only adds paths, so the closure takes in rows; a removal
  // may cut paths only from rows that reached the removed edge.
  switch (ch.kind) {
    case move_kind::add_line:
      sync(cand_reach, reach, reach_differs);
      packed::add_line_to_closure(cand_reach, ch.a, ch.b, w, reach_differs.rows);
      break;
    case move_kind::add_arrow:
      sync(cand_reach, reach, reach_differs);
      packed::add_arrow_to_closure(cand_reach, ch.a, ch.b, reach_differs.rows);
      break;
    case move_kind::add_arrow_pair:
      sync(cand_reach, reach, reach_differs);
      packed::add_arrow_to_closure(cand_reach, ch.a, ch.b, reach_differs.rows);
      packed::add_arrow_to_closure(cand_reach, ch.c, ch.d, reach_differs.rows);
      break;
    case move_kind::remove_line:
    case move_kind::remove_arrow: {
      sync(cand_reach, reach, reach_differs);
      const std::array<int, 2> tails = {ch.a, ch.b};
      // An arrow's head keeps its row; a line's ends may part.
      packed::remove_from_closure(graph, w, cand_reach,
                                  std::span<const int>(tails.data(), line ? 2 : 1),
                                  reach_differs.rows);
      break;
    }
    case move_kind::remove_arrow_pair: {
      sync(cand_reach, reach, reach_differs);
      const std::array<int, 2> tails = {ch.a, ch.c};
      packed::remove_from_closure(graph, w, cand_reach, tails, reach_differs.rows);
      break;
    }
    case move_kind::stay:
      packed::closure_by_components(graph, w, cand_reach);
      reach_differs.all = true;
      break;
  }
  const bool pair = ch.kind == move_kind::add_arrow_pair ||
                    ch.kind == move_kind::remove_arrow_pair;
  ++test_epoch;
  touched.clear();
  sync(cand_marks, marks, marks_differ);
  const bool added = ch.kind == move_kind::add_line || ch.kind == move_kind::add_arrow ||
                     ch.kind == move_kind::add_arrow_pair;
  add_changed_pair(w, ch.a, ch.b, line, added);
  if (pair) add_changed_pair(w, ch.c, ch.d, false, added);
  for (const int c : touched) {
    packed::remark_component(graph, w, cand_marks, c,
                             whole_comp[c] != 0 ? nullptr : comp_rows.row(c), marks,
                             marks_differ.rows);
  }
  // Marks and edges changed only in the rows listed and at the ends of the
  // change.
  cand_open_tails = open_tails;
  packed::note_open_tails(graph, cand_marks, marks_differ.rows, cand_open_tails.data());
  const std::array<int, 4> ends = {ch.a, ch.b, pair ? ch.c : ch.a, pair ? ch.d : ch.b};
  packed::note_open_tails(graph, cand_marks, ends, cand_open_tails.data());
  return packed::all_protected(graph, w, cand_reach, cand_marks, cand_open_tails.data());
}

void packed_engine::accept() {
  std::swap(reach, cand_reach);
  std::swap(marks, cand_marks);
  std::swap(open_tails, cand_open_tails);
  if (lines_changed) std::swap(ws, cand_ws);
}

