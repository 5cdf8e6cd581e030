// Packed graphs: rows of bits, and the conversions to and from the matrix.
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

#include "graph/matrix.h"

using word = std::uint64_t;

// 64-bit words in a row of n bits.
inline int words_for(int n) { return (n + 63) / 64; }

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

// What a vector holds on the heap; for memory estimates.
template <class T>
std::size_t heap_bytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}
inline std::size_t heap_bytes(const bit_matrix& m) { return heap_bytes(m.bits); }
// The bytes of a bit_matrix on n nodes.
inline std::size_t bit_matrix_bytes(int n) {
  return static_cast<std::size_t>(n) * static_cast<std::size_t>(words_for(n)) * sizeof(word);
}

struct bit_graph {
  bit_matrix out;
  bit_matrix in;
};

// The empty graph on n nodes.
bit_graph make_bit_graph(int n);

inline int node_count(const bit_graph& g) { return g.out.n; }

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

// Between the two layouts; the targets have the size of the source.
bit_graph to_bit_graph(const graph_matrix& graph);
// The same into an existing packed graph of the right size, allocating nothing.
void load_bit_graph(const graph_matrix& graph, bit_graph& g);
void to_graph_matrix(const bit_graph& g, graph_matrix& graph);
void to_graph_matrix(const bit_matrix& m, graph_matrix& out);
void to_bit_matrix(const graph_matrix& m, bit_matrix& out);
