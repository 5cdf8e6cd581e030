#include <algorithm>
#include <bit>
#include <sstream>

#include "sampler.h"

fast_engine::fast_engine(const graph_matrix& g)
    : graph(to_bit_graph(g)),
      reach(make_bit_matrix(static_cast<int>(g.size()))),
      cand_reach(make_bit_matrix(static_cast<int>(g.size()))),
      marks(make_bit_matrix(static_cast<int>(g.size()))),
      cand_marks(make_bit_matrix(static_cast<int>(g.size()))),
      ws(make_validity_workspace(static_cast<int>(g.size()))),
      cand_ws(make_validity_workspace(static_cast<int>(g.size()))),
      affected(static_cast<std::size_t>(reach.words), 0),
      hit_by_first(static_cast<std::size_t>(reach.words), 0),
      hit_by_second(static_cast<std::size_t>(reach.words), 0) {
  // The walk only ever holds graphs without cycles through an arrow.
  fast::find_line_components(graph, ws);
  if (!fast::closure_by_components(graph, ws, reach)) {
    throw std::invalid_argument("the walk cannot start from a graph with a cycle "
                                "through an arrow");
  }
  fast::mark_complexes(graph, ws, marks);
}

void fast_engine::close_candidate_with_arrow(int a, int b) {
  cand_reach.bits = reach.bits;
  fast::add_arrow_to_closure(cand_reach, a, b);
}

namespace {

void set_bit(std::vector<word>& r, int j) { r[j >> 6] |= word{1} << (j & 63); }

}  // namespace

void fast_engine::add_component_of(const validity_workspace& w, int v) {
  const word* m = w.comp_mask.row(w.comp_of[v]);
  for (std::size_t w = 0; w < affected.size(); ++w) affected[w] |= m[w];
}

// The marks into a component depend only on its lines, the arrows into it
// and whether its tails are adjacent to each other. A changed pair x, y
// therefore touches the components of its heads (and of both ends of a
// line) and every component that both x and y send arrows into.
void fast_engine::add_changed_pair(const validity_workspace& w, int x, int y,
                                   bool line) {
  add_component_of(w, y);
  if (line) add_component_of(w, x);
  std::fill(hit_by_first.begin(), hit_by_first.end(), word{0});
  std::fill(hit_by_second.begin(), hit_by_second.end(), word{0});
  const word* ox = graph.out.row(x);
  const word* ix = graph.in.row(x);
  const word* oy = graph.out.row(y);
  const word* iy = graph.in.row(y);
  for (int k = 0; k < reach.words; ++k) {
    for (word bits = ox[k] & ~ix[k]; bits != 0; bits &= bits - 1) {
      set_bit(hit_by_first, w.comp_of[k * 64 + std::countr_zero(bits)]);
    }
    for (word bits = oy[k] & ~iy[k]; bits != 0; bits &= bits - 1) {
      set_bit(hit_by_second, w.comp_of[k * 64 + std::countr_zero(bits)]);
    }
  }
  for (int k = 0; k < reach.words; ++k) {
    for (word both = hit_by_first[k] & hit_by_second[k]; both != 0; both &= both - 1) {
      const word* m = w.comp_mask.row(k * 64 + std::countr_zero(both));
      for (std::size_t x = 0; x < affected.size(); ++x) affected[x] |= m[x];
    }
  }
}

bool fast_engine::test(const change& ch) {
  // Only lines change the line components: arrow moves work on those of the
  // current graph, line moves on fresh ones that replace them on acceptance.
  const bool line =
      ch.kind == move_kind::add_line || ch.kind == move_kind::remove_line;
  lines_changed = line;
  validity_workspace& w = line ? cand_ws : ws;
  if (line) fast::find_line_components(graph, w);
  // Adding edges only adds paths, so the closure is updated from the
  // current one; a removal can cut paths anywhere, so it is rebuilt.
  switch (ch.kind) {
    case move_kind::add_line:
      cand_reach.bits = reach.bits;
      fast::add_line_to_closure(cand_reach, ch.a, ch.b, w);
      break;
    case move_kind::add_arrow:
      cand_reach.bits = reach.bits;
      fast::add_arrow_to_closure(cand_reach, ch.a, ch.b);
      break;
    case move_kind::add_arrow_pair:
      // cand_reach already holds a -> b from the first stage.
      fast::add_arrow_to_closure(cand_reach, ch.c, ch.d);
      break;
    case move_kind::remove_line:
    case move_kind::remove_arrow:
    case move_kind::remove_arrow_pair:
    case move_kind::stay:
      fast::closure_by_components(graph, w, cand_reach);
      break;
  }
  const bool pair = ch.kind == move_kind::add_arrow_pair ||
                    ch.kind == move_kind::remove_arrow_pair;
  std::fill(affected.begin(), affected.end(), word{0});
  add_changed_pair(w, ch.a, ch.b, line);
  if (pair) add_changed_pair(w, ch.c, ch.d, false);
  cand_marks.bits = marks.bits;
  fast::remark_components(graph, w, cand_marks, affected.data());
  return fast::all_protected(graph, w, cand_reach, cand_marks);
}

void fast_engine::accept() {
  std::swap(reach, cand_reach);
  std::swap(marks, cand_marks);
  if (lines_changed) std::swap(ws, cand_ws);
}

bool verified_engine::agree(bool r, bool f, const char* what, int a, int b) {
  if (r != f) {
    std::ostringstream msg;
    msg << "the fast engine disagrees with the reference on the " << what
        << " entry [" << a << "][" << b << "]: reference " << r << ", fast " << f;
    throw engine_mismatch(msg.str());
  }
  return r;
}

bool verified_engine::test(const change& ch) {
  const bool r = ref.test(ch);
  const bool f = fast.test(ch);
  if (r != f) {
    std::ostringstream msg;
    msg << "the fast engine disagrees with the reference on a proposal: "
        << "reference " << (r ? "accepts" : "rejects") << ", fast "
        << (f ? "accepts" : "rejects");
    throw engine_mismatch(msg.str());
  }
  const int n = nodes();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      agree(ref.cand_reach[i][j] == 1, fast.cand_reach.test(i, j),
            "candidate closure", i, j);
    }
  }
  return r;
}
