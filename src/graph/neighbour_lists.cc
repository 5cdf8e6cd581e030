/*
 * Keeps per-node neighbour lists in one flat array, filled from the packed rows and then edited
 * edge by edge. Each edge is stored at both ends, so join and part update two lists.
 */
#include "graph/neighbour_lists.h"

#include <bit>

namespace {

int* slots_of(neighbour_lists& lists, int v) {
  return lists.nodes.data() + static_cast<std::size_t>(v) * static_cast<std::size_t>(lists.slots);
}

}  // namespace

void list_neighbours(const bit_graph& g, neighbour_lists& lists) {
  const int n = node_count(g);
  for (int v = 0; v < n; ++v) {
    int* list = slots_of(lists, v);
    int listed = 0;
    const word* o = g.out.row(v);
    const word* i = g.in.row(v);
    for (int w = 0; w < g.out.words; ++w) {
      // The union of both directions lists a neighbour once, even across a line.
      for (word bits = o[w] | i[w]; bits != 0; bits &= bits - 1) {
        list[listed++] = w * 64 + std::countr_zero(bits);
      }
    }
    lists.count[static_cast<std::size_t>(v)] = listed;
  }
}

void join(neighbour_lists& lists, int a, int b) {
  // Neither room nor duplicates are checked here.
  slots_of(lists, a)[lists.count[static_cast<std::size_t>(a)]++] = b;
  slots_of(lists, b)[lists.count[static_cast<std::size_t>(b)]++] = a;
}

void part(neighbour_lists& lists, int a, int b) {
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    int* list = slots_of(lists, x);
    int& listed = lists.count[static_cast<std::size_t>(x)];
    int* at = std::find(list, list + listed, y);
    // An absent neighbour is skipped; otherwise the last entry fills the gap, which changes the
    // order.
    if (at == list + listed) continue;
    *at = list[--listed];
  }
}
