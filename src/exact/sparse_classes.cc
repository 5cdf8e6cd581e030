/*
 * Enumerates small connected graphs, then composes them into counts for any n. For each node and
 * edge count it lists the connected skeletons, and parallel tasks try the three states of every
 * edge, cutting off cycles through the closure and testing completed graphs for validity.
 * sparse_class_counts then runs a recurrence over labelled nodes in long double and rounds to
 * double at the end.
 */
#include "exact/sparse_classes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "exact/arrow_closure.h"
#include "exact/graph_code.h"
#include "sampler/parallel.h"
#include "graph/packed_graph.h"
#include "graph/packed_validity.h"

namespace {

using edge_list = std::vector<std::pair<int, int>>;

// Grows a bit set of reached nodes from node 0. An edge with exactly one end inside pulls in the
// other, and passes repeat until none does, since one pass can miss an edge listed before its end
// is reached.
bool connected_spanning(int v, const edge_list& edges) {
  std::uint32_t seen = 1;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [i, j] : edges) {
      const std::uint32_t both = (1U << i) | (1U << j);
      if ((seen & both) != 0 && (seen & both) != both) {
        seen |= both;
        grew = true;
      }
    }
  }
  return seen == (1U << v) - 1;
}

// Every set of k pairs of v nodes whose skeleton is connected and spans them.
void connected_skeletons(int v, int k, const std::vector<std::pair<int, int>>& pairs,
                         std::size_t from, edge_list& chosen, std::vector<edge_list>& out) {
  if (static_cast<int>(chosen.size()) == k) {
    if (connected_spanning(v, chosen)) out.push_back(chosen);
    return;
  }
  const std::size_t left = static_cast<std::size_t>(k) - chosen.size();
  // Stops once fewer pairs remain than are still needed; recursing from p + 1 keeps the pairs
  // increasing, so each set is built once.
  for (std::size_t p = from; p + left <= pairs.size(); ++p) {
    chosen.push_back(pairs[p]);
    connected_skeletons(v, k, pairs, p + 1, chosen, out);
    chosen.pop_back();
  }
}

// The valid assignments of one skeleton's edges: each a line or an arrow
// either way, dropped as soon as one closes a cycle through an arrow.
struct edge_assigner {
  const edge_list& edges;
  arrow_closure closure;
  bit_graph g;
  bit_matrix r;
  bit_matrix m;
  validity_workspace ws;
  std::uint64_t valid = 0;

  edge_assigner(int v, const edge_list& e)
      : edges(e),
        closure(v),
        g(make_bit_graph(v)),
        r(make_bit_matrix(v)),
        m(make_bit_matrix(v)),
        ws(make_validity_workspace(v)) {}

  void assign(std::size_t e) {
    if (e == edges.size()) {
      valid += packed::is_valid(g, r, m, ws) ? 1 : 0;
      return;
    }
    const auto [i, j] = edges[e];
    for (std::uint64_t s = 1; s <= 3; ++s) {
      const auto saved = closure.reach;
      if (closure.add(i, j, s)) {
        // States 1 and 3 set i to j, state 2 sets j to i, and state 3 adds the reverse entry to
        // make a line.
        set_entry(g, s == 2 ? j : i, s == 2 ? i : j, 1);
        if (s == 3) set_entry(g, j, i, 1);
        assign(e + 1);
        set_entry(g, i, j, 0);
        set_entry(g, j, i, 0);
      }
      // Restored after a refused add as well, so the next state starts from the closure of edges 0
      // .. e-1.
      closure.reach = saved;
    }
  }
};

}  // namespace

std::vector<std::vector<double>> connected_valid_counts(int max_nodes, int max_edges,
                                                        int threads) {
  if (max_edges < 0 || max_edges > max_sparse_edges || max_nodes < 0) {
    throw std::invalid_argument("connected_valid_counts: edges out of range");
  }
  std::vector<std::vector<double>> c(static_cast<std::size_t>(max_nodes) + 1,
                                     std::vector<double>(static_cast<std::size_t>(max_edges) + 1));
  if (max_nodes >= 1) c[1][0] = 1;
  // A connected graph on v nodes needs v - 1 edges, so rows above max_edges + 1 stay zero.
  const int top = std::min(max_nodes, max_edges + 1);
  for (int v = 2; v <= top; ++v) {
    const std::vector<std::pair<int, int>> pairs = code_pairs(v);
    for (int k = v - 1; k <= max_edges && k <= static_cast<int>(pairs.size()); ++k) {
      std::vector<edge_list> skeletons;
      edge_list chosen;
      connected_skeletons(v, k, pairs, 0, chosen, skeletons);
      std::atomic<std::uint64_t> valid{0};
      constexpr int tasks = 256;
      parallel_for(tasks, threads, [&](int t) {
        std::uint64_t sum = 0;
        for (std::size_t s = static_cast<std::size_t>(t); s < skeletons.size(); s += tasks) {
          edge_assigner a(v, skeletons[s]);
          a.assign(0);
          sum += a.valid;
        }
        valid += sum;
      });
      // Exact in a double: at most C(21,6) * 3^6, about 40 million, for 7 nodes and 6 edges.
      c[static_cast<std::size_t>(v)][static_cast<std::size_t>(k)] = static_cast<double>(valid);
    }
  }
  return c;
}

std::vector<double> sparse_class_counts(int n, int max_edges, int threads) {
  if (n < 1) throw std::invalid_argument("sparse_class_counts: no nodes");
  const auto kk = static_cast<std::size_t>(max_edges) + 1;
  const std::vector<std::vector<double>> c = connected_valid_counts(n, max_edges, threads);
  // a[N][k]: the graphs on N labelled nodes; the part that holds the first
  // node has v of them, the other v - 1 chosen from N - 1.
  std::vector<std::vector<long double>> a(static_cast<std::size_t>(n) + 1,
                                          std::vector<long double>(kk));
  a[0][0] = 1;
  for (int big = 1; big <= n; ++big) {
    long double choose = 1;  // C(big - 1, v - 1)
    for (int v = 1; v <= big; ++v) {
      // Multiplying before dividing keeps each value whole: for big = 4 it runs 1, 3, 3, 1.
      if (v > 1) choose = choose * (big - v + 1) / (v - 1);
      for (std::size_t j = 0; j < kk; ++j) {
        const long double part = c[static_cast<std::size_t>(v)][j];
        if (part == 0) continue;
        // Fixing the first node's part counts each union once. If c[2][1] = 1, then a[3][1] = 1 *
        // a[2][1] + 2 * a[1][0] = 1 + 2 = 3.
        for (std::size_t k = j; k < kk; ++k) {
          a[static_cast<std::size_t>(big)][k] +=
              choose * part * a[static_cast<std::size_t>(big - v)][k - j];
        }
      }
    }
  }
  std::vector<double> g(kk);
  for (std::size_t k = 0; k < kk; ++k) g[k] = static_cast<double>(a[static_cast<std::size_t>(n)][k]);
  return g;
}
