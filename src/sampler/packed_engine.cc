#include "sampler/packed_engine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <span>
#include <utility>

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

// Lines turned into a complex or back: the components, the closure and
// the marks found afresh, since the closure of the graph before cannot
// tell a cycle the move closes (see turns_edges). The move is tested only
// where three drawn nodes form two lines or a complex, which on the sparse
// graphs of the low weights it is for is rare: there a walk that makes it
// costs 1.05 to 1.11 times as much an iteration (bench/turn_mixing).
bool packed_engine::test_whole() {
  lines_changed = true;
  reach_differs.all = true;
  marks_differ.all = true;
  packed::find_line_components(graph, cand_ws);
  // A cycle through an arrow: refused, the candidate closure left unfinished.
  if (!packed::closure_by_components(graph, cand_ws, cand_reach)) return false;
  packed::mark_complexes(graph, cand_ws, cand_marks);
  for (int v = 0; v < nodes(); ++v) {
    packed::note_open_tails(graph, cand_marks, std::span<const int>(&v, 1), cand_open_tails.data());
  }
  return packed::all_protected(graph, cand_ws, cand_reach, cand_marks, cand_open_tails.data());
}

bool packed_engine::test(const change& ch) {
  pending = {};
  if (turns_edges(ch.kind)) return test_whole();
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
    case move_kind::lines_to_complex:
    case move_kind::complex_to_lines:  // tested whole, above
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

