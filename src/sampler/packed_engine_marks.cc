// The packed engine's marks after a change: which rows of which line
// components a change can touch, and the marks into nodes without lines set
// at once.
#include <algorithm>
#include <bit>

#include "graph/bit_rows.h"
#include "sampler/packed_engine.h"

namespace {

void set_bit(bit_row& r, int j) { r[j >> 6] |= word{1} << (j & 63); }

}  // namespace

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
  touch_head_component(w, x, y, line, added);
  std::fill(pair_rows.begin(), pair_rows.end(), word{0});
  // Without a line, x and y only lose or only gain partners where they both
  // send arrows: first at the nodes without lines, at once, then in the
  // components with lines.
  remark_shared_lone_heads(w, x, y, line, added);
  touch_shared_components(w, x, y, line, added);
}

namespace {

using packed::rows::word_span;

[[gnu::always_inline]] inline bool lone(const validity_workspace& w, int c) {
  return w.comp_start[c + 1] - w.comp_start[c] == 1;
}

// Whether every arrow from t into component c (in the words `span` of its
// mask) was marked before.
[[gnu::always_inline]] inline bool all_marked(const bit_graph& g, const bit_matrix& marks,
                                              const validity_workspace& w, int t, int c,
                                              word_span span) {
  if (lone(w, c)) return marks.test(t, w.members[w.comp_start[c]]);
  const word* o = g.out.row(t);
  const word* i = g.in.row(t);
  const word* m = marks.row(t);
  const word* mask = w.comp_mask.row(c);
  for (int k = span.low; k < span.high; ++k) {
    if ((o[k] & ~i[k] & mask[k] & ~m[k]) != 0) return false;
  }
  return true;
}

// Whether every marked arrow from t into component c still has a tail of
// its head that t is not adjacent to: then it stays complex.
[[gnu::always_inline]] inline bool still_paired(const bit_graph& g, const bit_matrix& marks,
                                                const validity_workspace& w, int t, int c,
                                                word_span span) {
  if (lone(w, c)) return false;  // as cheap to set at once
  const word* o = g.out.row(t);
  const word* i = g.in.row(t);
  const word* m = marks.row(t);
  const word* mask = w.comp_mask.row(c);
  for (int k = span.low; k < span.high; ++k) {
    for (word bits = o[k] & ~i[k] & mask[k] & m[k]; bits != 0; bits &= bits - 1) {
      if (!packed::pairs_at_head(g, t, k * 64 + std::countr_zero(bits))) return false;
    }
  }
  return true;
}

}  // namespace

// The component of y: a new or removed line touches it (and x's) whole; a
// component of one node has its marks set at once; otherwise only the rows
// of x and of the tails x could pair with are searched again.
[[gnu::always_inline]] inline void packed_engine::touch_head_component(const validity_workspace& w,
                                                                       int x, int y, bool line,
                                                                       bool added) {
  const word* ox = graph.out.row(x);
  const word* ix = graph.in.row(x);
  const word* oy = graph.out.row(y);
  const word* iy = graph.in.row(y);
  const int words = reach.words;
  const int c = w.comp_of[y];
  if (line) {
    touch(w.comp_of[x], true, nullptr);
    touch(c, true, nullptr);
  } else if (lone(w, c)) {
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
    const word_span span = packed::rows::words_holding(mask, words);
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
            added ? all_marked(graph, marks, w, t, c, span) : packed::partner_at_head(graph, t, y);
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
}

// The nodes without lines that x and y both send arrows into.
[[gnu::always_inline]] inline void packed_engine::remark_shared_lone_heads(
    const validity_workspace& w, int x, int y, bool line, bool added) {
  const word* ox = graph.out.row(x);
  const word* ix = graph.in.row(x);
  const word* oy = graph.out.row(y);
  const word* iy = graph.in.row(y);
  const word* lone_nodes = w.lone.data();
  for (int k = 0; k < reach.words; ++k) {
    for (word both = ox[k] & ~ix[k] & oy[k] & ~iy[k] & lone_nodes[k]; both != 0; both &= both - 1) {
      const int h = k * 64 + std::countr_zero(both);
      if (line || marks.test(x, h) == added) remark_lone(x, h);
      if (line || marks.test(y, h) == added) remark_lone(y, h);
    }
  }
}

// The components with lines that x and y both send arrows into: a row
// that can only gain marks keeps them when all were marked, one that can
// only lose them when its marked arrows all still pair at their heads.
[[gnu::always_inline]] inline void packed_engine::touch_shared_components(
    const validity_workspace& w, int x, int y, bool line, bool added) {
  const word* ox = graph.out.row(x);
  const word* ix = graph.in.row(x);
  const word* oy = graph.out.row(y);
  const word* iy = graph.in.row(y);
  const int words = reach.words;
  const word* lone_nodes = w.lone.data();
  const auto kept = [&](int t, int d, word_span span) {
    return !added ? all_marked(graph, marks, w, t, d, span)
                  : still_paired(graph, marks, w, t, d, span);
  };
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
      const word_span span = packed::rows::words_holding(w.comp_mask.row(d), words);
      const bool x_kept = !line && kept(x, d, span);
      const bool y_kept = !line && kept(y, d, span);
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
