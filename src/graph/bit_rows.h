// Word loops over packed rows, shared by the packed test's files.
#pragma once

#include <bit>
#include <utility>

#include "graph/packed_graph.h"

namespace packed::rows {

inline void clear(word* r, int words) {
  for (int w = 0; w < words; ++w) r[w] = 0;
}
inline void copy(word* dst, const word* src, int words) {
  for (int w = 0; w < words; ++w) dst[w] = src[w];
}
inline void or_into(word* dst, const word* src, int words) {
  for (int w = 0; w < words; ++w) dst[w] |= src[w];
}
inline bool any(const word* r, int words) {
  for (int w = 0; w < words; ++w) {
    if (r[w] != 0) return true;
  }
  return false;
}
inline bool test(const word* r, int j) { return ((r[j >> 6] >> (j & 63)) & 1U) != 0; }

// The first and one past the last word of a row that hold a set bit; the
// row has one.
struct word_span {
  int low, high;
};
inline word_span words_holding(const word* r, int words) {
  word_span span{0, words};
  while (r[span.low] == 0) ++span.low;
  while (r[span.high - 1] == 0) --span.high;
  return span;
}

// Calls f(j) for every set bit j, in increasing order.
template <class F>
void for_each_bit(const word* r, int words, F&& f) {
  for (int w = 0; w < words; ++w) {
    word bits = r[w];
    while (bits != 0) {
      f(w * 64 + std::countr_zero(bits));
      bits &= bits - 1;
    }
  }
}

// Grows `region` from the nodes of `seeds` along lines through the nodes of
// `unseen`, taking each node reached out of `unseen` and calling visit(v) on
// it. After each round, stop(around) sees every node that the round's lines
// lead to, seen or not; growth ends early, returning true, when it says so.
// `frontier` and `next` are the caller's scratch rows.
template <class Visit, class Stop>
bool grow_along_lines(const bit_graph& g, const word* seeds, word* unseen,
                      word* region, word* frontier, word* next, Visit&& visit,
                      Stop&& stop) {
  const int words = g.out.words;
  copy(frontier, seeds, words);
  copy(region, seeds, words);
  for (int w = 0; w < words; ++w) unseen[w] &= ~seeds[w];
  for (;;) {
    clear(next, words);
    for_each_bit(frontier, words, [&](int v) {
      visit(v);
      const word* o = g.out.row(v);
      const word* i = g.in.row(v);
      for (int w = 0; w < words; ++w) next[w] |= o[w] & i[w];
    });
    if (stop(static_cast<const word*>(next))) return true;
    bool growing = false;
    for (int w = 0; w < words; ++w) {
      next[w] &= unseen[w];
      unseen[w] &= ~next[w];
      region[w] |= next[w];
      growing = growing || next[w] != 0;
    }
    if (!growing) return false;
    std::swap(frontier, next);
  }
}

}  // namespace packed::rows
