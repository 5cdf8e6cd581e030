// Whether a graph is a model of a directed acyclic graph. The lines that
// its arrows force are turned: b - c becomes b -> c after any a -> b with a
// and c not adjacent, until none is left, which gives one result whatever
// the order. The graph is a model when this adds no complex a -> c <- b,
// leaves no cycle through an arrow and leaves chordal line components: each
// is then oriented along a perfect elimination order, and the arrows into it
// already reach every line neighbour of their heads. The converse is held to
// a brute force over the graphs on a few nodes.
//
// A complex through two or more lines, a -> c1 - ... - ck <- b, never passes:
// its lines are all turned, and the first that points back along the path,
// or else c(k-1) -> ck, meets an arrow into the same head from a node not
// adjacent to its tail, a new complex. So they need no search of their own.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>
#include <vector>

#include "graph/bit_rows.h"
#include "measures/measures.h"

namespace {

using packed::rows::for_each_bit;

inline word bit_in(int v, int w) { return (v >> 6) == w ? word{1} << (v & 63) : word{0}; }

using arrow_list = std::vector<std::pair<int, int>>;

inline int count_bits(const word* r, int words) {
  int count = 0;
  for (int w = 0; w < words; ++w) count += std::popcount(r[w]);
  return count;
}

// True when some node of `parents` is neither c nor adjacent to c.
inline bool any_apart_from(const bit_graph& g, const word* parents, int c) {
  const word* co = g.out.row(c);
  const word* ci = g.in.row(c);
  for (int w = 0; w < g.out.words; ++w) {
    if ((parents[w] & ~(co[w] | ci[w])) != 0) return true;
  }
  return false;
}

// Leaves in `lines` the line neighbours c of b that some parent of b is not
// adjacent to: through the nodes adjacent to every parent when b has fewer
// parents than lines, else one line at a time.
void forced_from_parents(const bit_graph& g, const word* parents, word* lines,
                         word* common) {
  const int words = g.out.words;
  if (count_bits(parents, words) > count_bits(lines, words)) {
    for_each_bit(lines, words, [&](int c) {
      if (!any_apart_from(g, parents, c)) lines[c >> 6] &= ~(word{1} << (c & 63));
    });
    return;
  }
  for (int w = 0; w < words; ++w) common[w] = ~word{0};
  for_each_bit(parents, words, [&](int a) {
    const word* ao = g.out.row(a);
    const word* ai = g.in.row(a);
    for (int w = 0; w < words; ++w) common[w] &= ao[w] | ai[w];
  });
  for (int w = 0; w < words; ++w) lines[w] &= ~common[w];
}

// True when c has a parent in h, other than b, that b is not adjacent to.
inline bool meets_apart_parent(const bit_graph& g, const bit_graph& h, int b, int c) {
  const word* bo = g.out.row(b);
  const word* bi = g.in.row(b);
  const word* co = h.out.row(c);
  const word* ci = h.in.row(c);
  for (int w = 0; w < g.out.words; ++w) {
    if ((ci[w] & ~co[w] & ~(bo[w] | bi[w]) & ~bit_in(b, w)) != 0) return true;
  }
  return false;
}

// Turns, in h (a copy of g), every line that an arrow forces, listing the
// arrows turned; false as soon as one of them, b -> c, meets a parent of c
// not adjacent to b: a complex the graph did not have. Of two such arrows
// into c the later one sees the earlier, so none is missed. Lines are looked
// at from each end that has a parent in g, then from the head of each arrow
// turned; turning only takes lines away, so every forced line is still
// there when its arrow is looked at. The work grows with the lines and the
// turned arrows, and with the arrows of g only where a node has fewer
// parents than lines.
bool turn_forced_lines(const bit_graph& g, bit_graph& h, arrow_list& turned) {
  const int n = node_count(g);
  const int words = g.out.words;
  std::vector<word> lines(static_cast<std::size_t>(words));
  std::vector<word> parents(static_cast<std::size_t>(words));
  std::vector<word> common(static_cast<std::size_t>(words));
  // Turns b - c into b -> c for each bit c of `forced`, word w.
  const auto turn_all = [&](int b, int w, word forced) {
    for (; forced != 0; forced &= forced - 1) {
      const int c = w * 64 + std::countr_zero(forced);
      set_entry(h, c, b, 0);
      turned.emplace_back(b, c);
      if (meets_apart_parent(g, h, b, c)) return false;
    }
    return true;
  };
  for (int b = 0; b < n; ++b) {
    const word* bo = h.out.row(b);
    const word* bi = h.in.row(b);
    const word* go = g.out.row(b);
    const word* gi = g.in.row(b);
    bool has_parent = false;
    bool has_line = false;
    for (int w = 0; w < words; ++w) {
      lines[w] = bo[w] & bi[w];
      parents[w] = gi[w] & ~go[w];
      has_parent = has_parent || parents[w] != 0;
      has_line = has_line || lines[w] != 0;
    }
    if (!has_parent || !has_line) continue;
    forced_from_parents(g, parents.data(), lines.data(), common.data());
    for (int w = 0; w < words; ++w) {
      if (!turn_all(b, w, lines[w])) return false;
    }
  }
  // The list grows while it is read, so it is read by index.
  std::size_t next = 0;
  while (next < turned.size()) {
    const auto [a, b] = turned[next++];
    const word* ao = g.out.row(a);
    const word* ai = g.in.row(a);
    const word* bo = h.out.row(b);
    const word* bi = h.in.row(b);
    // a is no line neighbour of b, so it needs no removing. Turning b - c
    // changes only bit c of b's rows, after its word has been read.
    for (int w = 0; w < words; ++w) {
      if (!turn_all(b, w, bo[w] & bi[w] & ~(ao[w] | ai[w]))) return false;
    }
  }
  return true;
}

// g has no cycle through an arrow, so one in h would use no arrow of g: its
// arrows are all turned ones, and it either stays in one line component of
// h or runs around turned arrows between them; Kahn's order finds the latter.
bool has_arrow_cycle(const bit_graph& h, const arrow_list& turned) {
  const std::vector<int> comp = line_component_of(h);
  int comps = 0;
  for (const int c : comp) comps = std::max(comps, c + 1);
  std::vector<int> indegree(static_cast<std::size_t>(comps), 0);
  std::vector<int> first_out(static_cast<std::size_t>(comps) + 1, 0);
  for (const auto& [a, b] : turned) {
    if (comp[a] == comp[b]) return true;
    ++first_out[comp[a] + 1];
    ++indegree[comp[b]];
  }
  for (int c = 0; c < comps; ++c) first_out[c + 1] += first_out[c];
  std::vector<int> successors(turned.size());
  std::vector<int> filled(first_out.begin(), first_out.end() - 1);
  for (const auto& [a, b] : turned) successors[filled[comp[a]]++] = comp[b];
  std::vector<int> ready;
  for (int c = 0; c < comps; ++c) {
    if (indegree[c] == 0) ready.push_back(c);
  }
  int ordered = 0;
  while (!ready.empty()) {
    const int c = ready.back();
    ready.pop_back();
    ++ordered;
    for (int k = first_out[c]; k < first_out[c + 1]; ++k) {
      if (--indegree[successors[k]] == 0) ready.push_back(successors[k]);
    }
  }
  return ordered < comps;
}

// The nodes not yet visited by maximum cardinality search, kept in `order`
// after the visited ones and sorted by weight, heaviest first; bucket w
// spans [first[w], first[w - 1]) (first[-1] being n). Raising a weight is a
// swap to the front of its bucket, which then joins the bucket above.
struct weight_buckets {
  std::vector<int> order, position, weight, first;
  int top = 0;  // the heaviest weight left

  explicit weight_buckets(int n)
      : order(static_cast<std::size_t>(n)),
        position(static_cast<std::size_t>(n)),
        weight(static_cast<std::size_t>(n), 0),
        first(static_cast<std::size_t>(n) + 1, 0) {
    for (int v = 0; v < n; ++v) order[v] = position[v] = v;
  }
  // Takes the first node of the heaviest bucket, which is order[step].
  int take(int step) {
    const int v = order[step];
    ++first[weight[v]];
    while (top > 0 && first[top] == first[top - 1]) --top;
    return v;
  }
  void raise(int v) {
    const int w = weight[v];
    if (w == top) {  // the bucket above is empty and starts where w does
      first[w + 1] = first[w];
      top = w + 1;
    }
    const int front = order[first[w]];
    std::swap(order[position[v]], order[first[w]]);
    std::swap(position[v], position[front]);
    ++first[w];
    weight[v] = w + 1;
  }
};

// Maximum cardinality search over the lines; the graph of the lines is
// chordal exactly when, for each node, its neighbours visited before it,
// but the last of them, are all neighbours of that last one.
bool lines_chordal(const bit_graph& h) {
  const int n = node_count(h);
  const int words = h.out.words;
  weight_buckets buckets(n);
  std::vector<int> last_visited(static_cast<std::size_t>(n), -1);
  std::vector<word> visited(static_cast<std::size_t>(words), 0);
  std::vector<word> later(static_cast<std::size_t>(words));
  for (int step = 0; step < n; ++step) {
    const int v = buckets.take(step);
    const int last = last_visited[v];
    const word* vo = h.out.row(v);
    const word* vi = h.in.row(v);
    const word* lo = last >= 0 ? h.out.row(last) : nullptr;
    const word* li = last >= 0 ? h.in.row(last) : nullptr;
    for (int w = 0; w < words; ++w) {
      const word lines = vo[w] & vi[w];
      later[w] = lines & ~visited[w];
      if (lo != nullptr &&
          (lines & visited[w] & ~(lo[w] & li[w]) & ~bit_in(last, w)) != 0) {
        return false;
      }
    }
    visited[v >> 6] |= word{1} << (v & 63);
    for_each_bit(later.data(), words, [&](int u) {
      buckets.raise(u);
      last_visited[u] = v;
    });
  }
  return true;
}

}  // namespace

bool is_dag_model(const bit_graph& g) {
  bit_graph h = g;
  arrow_list turned;
  return turn_forced_lines(g, h, turned) && !has_arrow_cycle(h, turned) && lines_chordal(h);
}
