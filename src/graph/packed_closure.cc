// Line components, the closure over them, and the closure kept up to date
// when an edge is added.
#include <algorithm>

#include "graph/bit_rows.h"
#include "graph/build_stop.h"
#include "graph/packed_validity.h"

namespace {

// Calls f on every row of n bits of a workspace: the nodes without lines and
// the scratch rows.
template <class Workspace, class F>
void for_each_scratch_row(Workspace& ws, F&& f) {
  for (auto* r : {&ws.lone, &ws.components.unseen, &ws.components.frontier, &ws.components.next,
                  &ws.components.seed, &ws.closure.leaving, &ws.closure.joined,
                  &ws.closure.heads, &ws.closure.fresh, &ws.closure.changed,
                  &ws.complexes.entering, &ws.complexes.chosen, &ws.complexes.partners,
                  &ws.complexes.heads, &ws.complexes.rest, &ws.complexes.frontier,
                  &ws.complexes.next, &ws.complexes.part, &ws.complexes.tails_in,
                  &ws.complexes.joined, &ws.complexes.seeds, &ws.protection.covered,
                  &ws.protection.unmarked, &ws.protection.seen}) {
    f(*r);
  }
}

constexpr std::size_t node_arrays = 5;  // comp_of, comp_start, members, order, indegree

}  // namespace

// Sizes everything for n nodes once, so that later calls on graphs of that size can reuse it.
// comp_mask has to start zeroed: both component searches count on rows past comp_count being
// empty.
validity_workspace make_validity_workspace(int n) {
  validity_workspace ws;
  const auto size = static_cast<std::size_t>(n);
  ws.comp_of.assign(size, 0);
  // One entry more than there are nodes: comp_start[c + 1] ends component c, even when every node
  // is its own component.
  ws.comp_start.assign(size + 1, 0);
  ws.members.assign(size, 0);
  ws.comp_mask = make_bit_matrix(n);
  ws.comp_succ = make_bit_matrix(n);
  ws.order.reserve(size);
  ws.indegree.assign(size, 0);
  ws.by_reach.reserve(size);
  const bit_row row(static_cast<std::size_t>(ws.comp_mask.words), 0);
  for_each_scratch_row(ws, [&](bit_row& r) { r = row; });
  return ws;
}

std::size_t heap_bytes(const validity_workspace& ws) {
  std::size_t bytes = heap_bytes(ws.comp_of) + heap_bytes(ws.comp_start) +
                      heap_bytes(ws.members) + heap_bytes(ws.order) +
                      heap_bytes(ws.indegree) + heap_bytes(ws.by_reach) +
                      heap_bytes(ws.comp_mask) +
                      heap_bytes(ws.comp_succ);
  for_each_scratch_row(ws, [&](const bit_row& r) { bytes += heap_bytes(r); });
  return bytes;
}

std::size_t workspace_bytes(int n) {
  const auto size = static_cast<std::size_t>(n);
  std::size_t rows = 0;
  // This workspace only serves to count the scratch rows, so no row of n bits is allocated for the
  // estimate.
  validity_workspace empty;
  for_each_scratch_row(empty, [&](const bit_row& /*r*/) { ++rows; });
  // The two matrices are comp_mask and comp_succ. Every int array is charged size + 1 entries
  // though only comp_start has that many, which rounds the sum slightly up.
  return 2 * bit_matrix_bytes(n) + node_arrays * (size + 1) * sizeof(int) +
         size * sizeof(std::int64_t) +
         rows * static_cast<std::size_t>(words_for(n)) * sizeof(word);
}

namespace packed {

using namespace rows;

void find_line_components(const bit_graph& g, validity_workspace& ws) {
  const int n = g.out.n;
  const int words = g.out.words;
  word* unseen = ws.components.unseen.data();
  word* frontier = ws.components.frontier.data();
  word* next = ws.components.next.data();
  word* seed = ws.components.seed.data();
  for (int w = 0; w < words; ++w) unseen[w] = ~word{0};
  // Bits past node n - 1 must not look like unseen nodes. For n = 70 there are two words, and the
  // last becomes (1 << 6) - 1 = 63, nodes 64 to 69. When n is a multiple of 64 the last word is
  // full, and the same formula would wrongly empty it.
  if ((n & 63) != 0) unseen[words - 1] = (word{1} << (n & 63)) - 1;
  const int old_count = ws.comp_count;
  ws.comp_count = 0;
  clear(ws.lone.data(), words);
  int placed = 0;
  for (int s = 0; s < n; ++s) {
    // Seeds are tried in ascending order, so s is the smallest node of its component and
    // components are numbered by their smallest member.
    if (!test(unseen, s)) continue;
    const int c = ws.comp_count++;
    word* mask = ws.comp_mask.row(c);
    clear(seed, words);
    seed[s >> 6] = word{1} << (s & 63);
    // The stop test always answers false, so the search runs until mask holds the whole component.
    grow_along_lines(g, seed, unseen, mask, frontier, next, [](int /*v*/) {},
                     [](const word* /*around*/) { return false; });
    ws.comp_start[c] = placed;
    for_each_bit(mask, words, [&](int v) {
      ws.members[placed++] = v;
      ws.comp_of[v] = c;
    });
    if (placed - ws.comp_start[c] == 1) ws.lone[s >> 6] |= word{1} << (s & 63);
  }
  ws.comp_start[ws.comp_count] = placed;
  // Rows past the components stay empty, for the search below.
  for (int c = ws.comp_count; c < old_count; ++c) clear(ws.comp_mask.row(c), words);
}

// Gives the same components, numbering and member order as the search over bit rows, but walks
// neighbour lists. It reads comp_count, comp_start and members of the previous run to undo that
// run's masks, so these must still match comp_mask on entry.
void find_line_components(const bit_graph& g, const neighbour_lists& lists,
                          validity_workspace& ws) {
  const int n = g.out.n;
  for (int c = 0; c < ws.comp_count; ++c) {
    word* mask = ws.comp_mask.row(c);
    for (int k = ws.comp_start[c]; k < ws.comp_start[c + 1]; ++k) {
      const int v = ws.members[k];
      // Clearing one bit per old member touches n bits in total instead of every word of every
      // mask.
      mask[v >> 6] &= ~(word{1} << (v & 63));
    }
  }
  // From here on -1 means not yet found; a node gets its component number when it is queued, so it
  // is queued only once.
  std::fill(ws.comp_of.begin(), ws.comp_of.begin() + n, -1);
  std::fill(ws.lone.begin(), ws.lone.end(), word{0});
  ws.comp_count = 0;
  int placed = 0;
  for (int s = 0; s < n; ++s) {
    if (ws.comp_of[s] >= 0) continue;
    const int c = ws.comp_count++;
    const int first = placed;
    ws.comp_start[c] = first;
    ws.comp_of[s] = c;
    ws.members[placed++] = s;
    // The members found so far are the queue of the search.
    for (int k = first; k < placed; ++k) {
      const int v = ws.members[k];
      for (const int u : lists.of(v)) {
        if (ws.comp_of[u] < 0 && is_line(g, v, u)) {
          ws.comp_of[u] = c;
          ws.members[placed++] = u;
        }
      }
    }
    if (placed - first == 1) ws.lone[s >> 6] |= word{1} << (s & 63);
    // The search finds members in queue order; sorting restores the ascending order that the other
    // version yields.
    std::sort(ws.members.begin() + first, ws.members.begin() + placed);
    word* mask = ws.comp_mask.row(c);
    for (int k = first; k < placed; ++k) {
      const int v = ws.members[k];
      mask[v >> 6] |= word{1} << (v & 63);
    }
  }
  ws.comp_start[ws.comp_count] = placed;
}

// Needs the components of g in ws. Returns false when a cycle runs through an arrow, and then
// reach has not been written.
bool closure_by_components(const bit_graph& g, validity_workspace& ws,
                           bit_matrix& reach) {
  const int words = g.out.words;
  const int comps = ws.comp_count;
  word* leaving = ws.closure.leaving.data();
  std::fill(ws.indegree.begin(), ws.indegree.begin() + comps, 0);
  // The component DAG: c -> d when an arrow leaves c towards d.
  for (int c = 0; c < comps; ++c) {
    build_checkpoint();
    clear(leaving, words);
    for (int k = ws.comp_start[c]; k < ws.comp_start[c + 1]; ++k) {
      const word* o = g.out.row(ws.members[k]);
      const word* i = g.in.row(ws.members[k]);
      for (int w = 0; w < words; ++w) leaving[w] |= o[w] & ~i[w];
    }
    const word* mask = ws.comp_mask.row(c);
    for (int w = 0; w < words; ++w) {
      if ((leaving[w] & mask[w]) != 0) return false;  // an arrow within lines
    }
    word* succ = ws.comp_succ.row(c);
    clear(succ, words);
    for_each_bit(leaving, words, [&](int j) {
      const int d = ws.comp_of[j];
      // Several arrows may lead from c to d, but d is counted once per predecessor component,
      // matching the single decrement per succ bit below.
      if (test(succ, d)) return;
      succ[d >> 6] |= word{1} << (d & 63);
      ++ws.indegree[d];
    });
  }
  // Kahn's order, sources first; a component left over lies on a cycle.
  ws.order.clear();
  for (int c = 0; c < comps; ++c) {
    if (ws.indegree[c] == 0) ws.order.push_back(c);
  }
  // The order doubles as the queue and grows inside the loop, hence the index and the size read
  // anew each round.
  for (std::size_t k = 0; k < ws.order.size(); ++k) {
    for_each_bit(ws.comp_succ.row(ws.order[k]), words, [&](int d) {
      if (--ws.indegree[d] == 0) ws.order.push_back(d);
    });
  }
  if (static_cast<int>(ws.order.size()) != comps) return false;
  // Sinks first: a component reaches itself and all its successors reach.
  for (auto it = ws.order.rbegin(); it != ws.order.rend(); ++it) {
    const int c = *it;
    build_checkpoint();
    // The first member's row stands for the whole component. Copying the mask overwrites what the
    // row held, so reach needs no clearing beforehand.
    word* r = reach.row(ws.members[ws.comp_start[c]]);
    copy(r, ws.comp_mask.row(c), words);
    for_each_bit(ws.comp_succ.row(c), words, [&](int d) {
      or_into(r, reach.row(ws.members[ws.comp_start[d]]), words);
    });
    for (int k = ws.comp_start[c] + 1; k < ws.comp_start[c + 1]; ++k) {
      copy(reach.row(ws.members[k]), r, words);
    }
  }
  return true;
}

// Expects the closure from before the arrow a -> b, with each node reaching itself. With 2 -> 0
// and 1 -> 3, adding 0 -> 1 turns row 2 from {0, 2} into {0, 1, 2, 3}, and changed gains 0 and 2.
// Row b reaches b and is skipped, so from_b stays fixed throughout the loop.
void add_arrow_to_closure(bit_matrix& reach, int a, int b, std::vector<int>& changed) {
  const word* from_b = reach.row(b);
  // A row that reaches b already holds all of b's row: the closure is
  // transitive.
  for (int i = 0; i < reach.n; ++i) {
    if (reach.test(i, a) && !reach.test(i, b)) {
      or_into(reach.row(i), from_b, reach.words);
      changed.push_back(i);
    }
  }
}

void add_line_to_closure(bit_matrix& reach, int a, int b, validity_workspace& ws,
                         std::vector<int>& changed) {
  // The union is taken before the loop, because rows a and b may themselves be rewritten in it.
  word* joined = ws.closure.joined.data();
  copy(joined, reach.row(a), reach.words);
  or_into(joined, reach.row(b), reach.words);
  // A row that reaches both ends holds both their rows already.
  for (int i = 0; i < reach.n; ++i) {
    const bool to_a = reach.test(i, a);
    const bool to_b = reach.test(i, b);
    // Reaching one end now means reaching the other too, so such a row gains everything either end
    // reached. A row that reaches neither end can't use the new line.
    if (to_a != to_b) {
      or_into(reach.row(i), joined, reach.words);
      changed.push_back(i);
    }
  }
}

}  // namespace packed
