// Line components and the closure over them, for the fast engine.
#include <algorithm>

#include "bit_rows.h"
#include "graph.h"

namespace fast {

using namespace rows;

void find_line_components(const bit_graph& g, validity_workspace& ws) {
  const int n = g.out.n;
  const int words = g.out.words;
  word* unseen = scratch(ws, 0);
  word* frontier = scratch(ws, 1);
  word* next = scratch(ws, 2);
  word* seed = scratch(ws, 3);
  for (int w = 0; w < words; ++w) unseen[w] = ~word{0};
  // Bits past the last node stand for no node. For n = 70 the last word keeps its low 6 bits; when
  // n is a multiple of 64 the trim is skipped, as a shift by 0 would clear the whole word.
  if ((n & 63) != 0) unseen[words - 1] = (word{1} << (n & 63)) - 1;
  ws.comp_count = 0;
  int placed = 0;
  for (int s = 0; s < n; ++s) {
    if (!test(unseen, s)) continue;
    const int c = ws.comp_count++;
    word* mask = ws.comp_mask.row(c);
    clear(seed, words);
    seed[s >> 6] = word{1} << (s & 63);
    grow_along_lines(g, seed, unseen, mask, frontier, next, [](int /*v*/) {},
                     [](const word* /*around*/) { return false; });
    ws.comp_start[c] = placed;
    for_each_bit(mask, words, [&](int v) {
      ws.members[placed++] = v;
      ws.comp_of[v] = c;
    });
  }
  // Closing entry, so that the members of the last component also end at comp_start[c + 1].
  ws.comp_start[ws.comp_count] = placed;
}

bool closure_by_components(const bit_graph& g, validity_workspace& ws,
                           bit_matrix& reach) {
  const int words = g.out.words;
  const int comps = ws.comp_count;
  word* leaving = scratch(ws, 0);
  // -1 rather than 0, since 0 is itself a component and its first successor links would look
  // already recorded.
  std::fill(ws.stamp.begin(), ws.stamp.begin() + comps, -1);
  std::fill(ws.indegree.begin(), ws.indegree.begin() + comps, 0);
  ws.succ.clear();
  // The component DAG: c -> d when an arrow leaves c towards d.
  for (int c = 0; c < comps; ++c) {
    ws.succ_start[c] = static_cast<int>(ws.succ.size());
    clear(leaving, words);
    for (int k = ws.comp_start[c]; k < ws.comp_start[c + 1]; ++k) {
      const word* o = g.out.row(ws.members[k]);
      const word* i = g.in.row(ws.members[k]);
      for (int w = 0; w < words; ++w) leaving[w] |= o[w] & ~i[w];
    }
    const word* mask = ws.comp_mask.row(c);
    for (int w = 0; w < words; ++w) {
      // Lines lead back from the arrow's head to its tail, so such an arrow closes a cycle; reach
      // is still untouched here.
      if ((leaving[w] & mask[w]) != 0) return false;  // an arrow within lines
    }
    for_each_bit(leaving, words, [&](int j) {
      const int d = ws.comp_of[j];
      // Leaves only the lambda. Several arrows from c to d count once, so indegree[d] matches the
      // single succ entry that later decrements it.
      if (ws.stamp[d] == c) return;
      ws.stamp[d] = c;
      ws.succ.push_back(d);
      ++ws.indegree[d];
    });
  }
  ws.succ_start[comps] = static_cast<int>(ws.succ.size());
  // Kahn's order, sources first; a component left over lies on a cycle.
  ws.order.clear();
  for (int c = 0; c < comps; ++c) {
    if (ws.indegree[c] == 0) ws.order.push_back(c);
  }
  // The order doubles as the queue and grows inside the loop, hence an index: push_back may
  // invalidate iterators.
  for (std::size_t k = 0; k < ws.order.size(); ++k) {
    const int c = ws.order[k];
    for (int e = ws.succ_start[c]; e < ws.succ_start[c + 1]; ++e) {
      if (--ws.indegree[ws.succ[e]] == 0) ws.order.push_back(ws.succ[e]);
    }
  }
  if (static_cast<int>(ws.order.size()) != comps) return false;
  // Sinks first: a component reaches itself and all its successors reach.
  for (auto it = ws.order.rbegin(); it != ws.order.rend(); ++it) {
    const int c = *it;
    // The first member's row serves as the row of the whole component. Successors come later in
    // the order, so their rows are already complete when read here.
    word* r = reach.row(ws.members[ws.comp_start[c]]);
    copy(r, ws.comp_mask.row(c), words);
    for (int e = ws.succ_start[c]; e < ws.succ_start[c + 1]; ++e) {
      const int d = ws.succ[e];
      or_into(r, reach.row(ws.members[ws.comp_start[d]]), words);
    }
    for (int k = ws.comp_start[c] + 1; k < ws.comp_start[c + 1]; ++k) {
      copy(reach.row(ws.members[k]), r, words);
    }
  }
  return true;
}

void add_arrow_to_closure(bit_matrix& reach, int a, int b, std::vector<int>& changed) {
  const word* from_b = reach.row(b);
  for (int i = 0; i < reach.n; ++i) {
    // Row b stays out because it is the source being read. A row that already reached b is still
    // listed in changed, so the list may hold rows that kept their value.
    if (i != b && reach.test(i, a)) {
      or_into(reach.row(i), from_b, reach.words);
      changed.push_back(i);
    }
  }
}

void add_line_to_closure(bit_matrix& reach, int a, int b, validity_workspace& ws,
                         std::vector<int>& changed) {
  // A copy is needed because rows a and b are themselves rewritten in the loop. A node that
  // reached only a now crosses the line to b, so both rows' union goes to either kind.
  word* joined = scratch(ws, 0);
  copy(joined, reach.row(a), reach.words);
  or_into(joined, reach.row(b), reach.words);
  for (int i = 0; i < reach.n; ++i) {
    if (reach.test(i, a) || reach.test(i, b)) {
      or_into(reach.row(i), joined, reach.words);
      changed.push_back(i);
    }
  }
}

}  // namespace fast
