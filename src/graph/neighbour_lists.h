// The neighbours of every node as a list, beside the packed rows, while no
// node has more than a fixed number of them: on a sparse graph a search that
// follows the lists costs the edges it meets, where one over packed rows
// costs n / 64 words per node it visits.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "graph/packed_graph.h"

struct neighbour_lists {
  int slots = 0;              // room per node
  std::vector<int> count;     // neighbours listed per node
  std::vector<int> nodes;     // those of v: nodes[v * slots ...], any order

  std::span<const int> of(int v) const {
    return {nodes.data() + static_cast<std::size_t>(v) * static_cast<std::size_t>(slots),
            static_cast<std::size_t>(count[static_cast<std::size_t>(v)])};
  }
};

// Room for `slots` neighbours of each of n nodes, none listed.
inline neighbour_lists make_neighbour_lists(int n, int slots) {
  neighbour_lists lists;
  lists.slots = slots;
  lists.count.assign(static_cast<std::size_t>(n), 0);
  lists.nodes.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(slots), 0);
  return lists;
}

// Lists the neighbours of every node of g, none of which has more than
// lists.slots. Time complexity: O(n^2 / 64 + edges).
void list_neighbours(const bit_graph& g, neighbour_lists& lists);

// a and b have become adjacent (each has room for one more), or have
// stopped being so.
void join(neighbour_lists& lists, int a, int b);
void part(neighbour_lists& lists, int a, int b);

inline std::size_t heap_bytes(const neighbour_lists& lists) {
  return heap_bytes(lists.count) + heap_bytes(lists.nodes);
}
