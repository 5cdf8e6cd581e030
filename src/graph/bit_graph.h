// Packed graphs for the fast validity engine.
//
// A bit_matrix holds n rows of n bits. A bit_graph keeps each graph entry
// twice, as out[i][j] = graph[i][j] and in[j][i] = graph[i][j], so that arrows
// and lines in both directions are one word operation away:
//   line i - j:  out & in      arrow i -> j: out & ~in
//   arrow j -> i: in & ~out    adjacent:     out | in
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using word = std::uint64_t;

struct bit_matrix {
  int n = 0;
  int words = 0;  // words per row
  std::vector<word> bits;

  word* row(int i) { return bits.data() + static_cast<std::size_t>(i) * words; }
  const word* row(int i) const {
    return bits.data() + static_cast<std::size_t>(i) * words;
  }
  bool test(int i, int j) const {
    return ((row(i)[j >> 6] >> (j & 63)) & 1U) != 0;
  }
  void set(int i, int j) { row(i)[j >> 6] |= word{1} << (j & 63); }
  void clear(int i, int j) { row(i)[j >> 6] &= ~(word{1} << (j & 63)); }
};

// An n x n matrix of zero bits.
bit_matrix make_bit_matrix(int n);

struct bit_graph {
  bit_matrix out;
  bit_matrix in;
};

bit_graph make_bit_graph(int n);

inline void set_entry(bit_graph& g, int i, int j, int v) {
  if (v != 0) {
    g.out.set(i, j);
    g.in.set(j, i);
  } else {
    g.out.clear(i, j);
    g.in.clear(j, i);
  }
}
inline bool is_arrow(const bit_graph& g, int i, int j) {
  return g.out.test(i, j) && !g.in.test(i, j);
}
inline bool is_line(const bit_graph& g, int i, int j) {
  return g.out.test(i, j) && g.in.test(i, j);
}
inline bool adjacent(const bit_graph& g, int i, int j) {
  return g.out.test(i, j) || g.in.test(i, j);
}

// Scratch space of the fast engine, sized once for n nodes so that a test
// allocates nothing.
struct validity_workspace {
  int comp_count = 0;
  std::vector<int> comp_of;       // line component of each node
  std::vector<int> comp_start;    // members of component c:
  std::vector<int> members;       //   members[comp_start[c] .. comp_start[c+1])
  bit_matrix comp_mask;           // row c: the nodes of component c
  std::vector<int> order;         // components, sources first
  std::vector<int> succ_start;    // component DAG, as for members
  std::vector<int> succ;
  std::vector<int> indegree;
  std::vector<int> stamp;
  std::vector<word> scratch;      // a few rows of scratch bits
};

validity_workspace make_validity_workspace(int n);
