// The closure kept up to date when arrows or a line are removed.
//
// The graph before the removal has no cycle through an arrow, so the head x
// of an arrow out of a component never reaches back into it: x's row does
// not depend on the removed edges unless x reaches another removed edge's
// tail. A component's row is its own nodes and the rows of the heads of its
// arrows, and a component that reaches another reaches strictly more nodes
// than it, so recomputing rows in order of how many nodes they reached
// before sees every head's new row first.
#include <algorithm>
#include <bit>

#include "graph/bit_rows.h"
#include "graph/packed_validity.h"

namespace packed {

using namespace rows;

namespace {

// The heads of the arrows out of component c, into `heads`.
void heads_of(const bit_graph& g, const validity_workspace& ws, int c, word* heads) {
  const int words = g.out.words;
  clear(heads, words);
  for (int k = ws.comp_start[c]; k < ws.comp_start[c + 1]; ++k) {
    const word* o = g.out.row(ws.members[k]);
    const word* i = g.in.row(ws.members[k]);
    for (int w = 0; w < words; ++w) heads[w] |= o[w] & ~i[w];
  }
}

// The row of component c from the rows of its heads, into `fresh`.
void row_from_heads(const bit_matrix& reach, const validity_workspace& ws, int c,
                    const word* heads, word* fresh) {
  const int words = reach.words;
  copy(fresh, ws.comp_mask.row(c), words);
  // A head already in the row adds nothing: the closure is transitive.
  for_each_bit(heads, words, [&](int x) {
    if (!test(fresh, x)) or_into(fresh, reach.row(x), words);
  });
}

bool same_row(const word* a, const word* b, int words) {
  for (int w = 0; w < words; ++w) {
    if (a[w] != b[w]) return false;
  }
  return true;
}

int first_member(const validity_workspace& ws, int c) { return ws.members[ws.comp_start[c]]; }

int reached(const bit_matrix& reach, int v) {
  int count = 0;
  const word* r = reach.row(v);
  for (int w = 0; w < reach.words; ++w) count += std::popcount(r[w]);
  return count;
}

// Writes `fresh` into the rows of c's members, noting them as changed.
void store_row(bit_matrix& reach, validity_workspace& ws, int c, const word* fresh,
               std::vector<int>& changed) {
  word* moved = ws.closure.changed.data();
  for (int k = ws.comp_start[c]; k < ws.comp_start[c + 1]; ++k) {
    const int v = ws.members[k];
    copy(reach.row(v), fresh, reach.words);
    moved[v >> 6] |= word{1} << (v & 63);
    changed.push_back(v);
  }
}

}  // namespace

void remove_from_closure(const bit_graph& g, validity_workspace& ws, bit_matrix& reach,
                         std::span<const int> tails, std::vector<int>& changed) {
  const int words = reach.words;
  word* heads = ws.closure.heads.data();
  word* fresh = ws.closure.fresh.data();
  // The tails' components, fewest reached first: when the first keeps its
  // row, the removal there cut no path, and so on up.
  std::vector<std::int64_t>& order = ws.by_reach;
  order.clear();
  for (const int t : tails) {
    const std::int64_t key =
        (static_cast<std::int64_t>(reached(reach, t)) << 32) | ws.comp_of[t];
    if (std::find(order.begin(), order.end(), key) == order.end()) order.push_back(key);
  }
  std::sort(order.begin(), order.end());
  bool cut = false;
  for (const std::int64_t key : order) {
    const int c = static_cast<int>(key & 0xffffffff);
    heads_of(g, ws, c, heads);
    row_from_heads(reach, ws, c, heads, fresh);
    if (!same_row(fresh, reach.row(first_member(ws, c)), words)) {
      cut = true;
      break;
    }
  }
  if (!cut) return;
  // Every component that reached a tail, fewest reached first.
  order.clear();
  for (int c = 0; c < ws.comp_count; ++c) {
    const int v = first_member(ws, c);
    const bool above = std::any_of(tails.begin(), tails.end(),
                                   [&](int t) { return reach.test(v, t); });
    if (above) order.push_back((static_cast<std::int64_t>(reached(reach, v)) << 32) | c);
  }
  std::sort(order.begin(), order.end());
  word* moved = ws.closure.changed.data();
  clear(moved, words);
  for (const std::int64_t key : order) {
    const int c = static_cast<int>(key & 0xffffffff);
    heads_of(g, ws, c, heads);
    const bool own = std::any_of(tails.begin(), tails.end(),
                                 [&](int t) { return ws.comp_of[t] == c; });
    bool stale = own;
    for (int w = 0; w < words && !stale; ++w) stale = (heads[w] & moved[w]) != 0;
    if (!stale) continue;
    row_from_heads(reach, ws, c, heads, fresh);
    if (!same_row(fresh, reach.row(first_member(ws, c)), words)) {
      store_row(reach, ws, c, fresh, changed);
    }
  }
}

}  // namespace packed
