/*
 * Goes through the graph codes on n nodes in parallel tasks, with packed::is_valid as the final
 * test. One count decodes each code of a contiguous range afresh; the other takes the states of
 * the first pairs from the task number and assigns the rest depth first, cutting a branch at its
 * first cycle through an arrow. Each task works on its own graph, matrices and workspace, and
 * results meet only in an atomic sum or in one slot per task.
 */
#include "exact/census.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "exact/arrow_closure.h"
#include "exact/graph_code.h"
#include "sampler/parallel.h"
#include "graph/packed_graph.h"
#include "graph/packed_validity.h"

namespace {

// Assigns pairs one by one, keeping the closure so that an assignment
// closing a cycle through an arrow is dropped at once.
struct acyclic_enumerator {
  int n;
  std::vector<std::pair<int, int>> pairs;
  arrow_closure closure;
  // Holds the same edges as `closure`; the two are changed and undone together.
  bit_graph g;
  bit_matrix r;
  bit_matrix m;
  validity_workspace ws;
  std::vector<std::uint64_t> found;

  explicit acyclic_enumerator(int nodes)
      : n(nodes),
        pairs(code_pairs(nodes)),
        closure(nodes),
        g(make_bit_graph(nodes)),
        r(make_bit_matrix(nodes)),
        m(make_bit_matrix(nodes)),
        ws(make_validity_workspace(nodes)) {}

  // Adds state s to pair (i, j); false when that closes a cycle.
  bool add(int i, int j, std::uint64_t s) {
    // Comes before the swap because the closure turns state 2 round itself.
    if (!closure.add(i, j, s)) return false;
    if (s == 2) std::swap(i, j);
    if (s != 0) set_entry(g, i, j, 1);
    if (s == 3) set_entry(g, j, i, 1);
    return true;
  }

  void clear_pair(int i, int j) {
    set_entry(g, i, j, 0);
    set_entry(g, j, i, 0);
  }

  // Expects pairs before p to be assigned, with their states in `code`, and the others empty.
  // State 3 for pair 2 adds 3 << 4 = 48.
  void extend(std::size_t p, std::uint64_t code) {
    if (p == pairs.size()) {
      if (packed::is_valid(g, r, m, ws)) found.push_back(code);
      return;
    }
    const auto [i, j] = pairs[p];
    for (std::uint64_t s = 0; s < 4; ++s) {
      // Reached nodes cannot be taken out of the masks one edge at a time, so the whole closure is
      // put back after each state.
      const auto saved = closure.reach;
      if (add(i, j, s)) extend(p + 1, code | (s << (2 * p)));
      clear_pair(i, j);
      closure.reach = saved;
    }
  }

  // Runs the assignments whose first `fixed` pairs take the states in
  // `prefix` (two bits each).
  void run_prefix(std::size_t fixed, std::uint64_t prefix) {
    // A prefix may close a cycle by itself and then yields nothing: on three nodes, 25 is 0 -> 1,
    // 2 -> 0, 1 -> 2.
    bool ok = true;
    for (std::size_t p = 0; p < fixed && ok; ++p) {
      ok = add(pairs[p].first, pairs[p].second, (prefix >> (2 * p)) & 3U);
    }
    if (ok) extend(fixed, prefix);
    closure.clear();
    std::fill(g.out.bits.begin(), g.out.bits.end(), word{0});
    std::fill(g.in.bits.begin(), g.in.bits.end(), word{0});
  }
};

}  // namespace

std::uint64_t count_valid_assignments(int n, int threads) {
  const std::uint64_t total = assignment_count(n);
  // The total is a power of 4, so from 4096 = 4^6 on it divides evenly and no code is left over;
  // five nodes give 256 codes per task.
  const int tasks = total < 4096 ? 1 : 4096;
  const std::uint64_t per_task = total / static_cast<std::uint64_t>(tasks);
  std::atomic<std::uint64_t> valid{0};
  parallel_for(tasks, threads, [&](int t) {
    bit_graph g = make_bit_graph(n);
    bit_matrix r = make_bit_matrix(n);
    bit_matrix m = make_bit_matrix(n);
    validity_workspace ws = make_validity_workspace(n);
    std::uint64_t count = 0;
    const std::uint64_t first = per_task * static_cast<std::uint64_t>(t);
    for (std::uint64_t code = first; code < first + per_task; ++code) {
      load_bit_graph(graph_from_code(n, code), g);
      count += packed::is_valid(g, r, m, ws) ? 1 : 0;
    }
    valid += count;
  });
  return valid;
}

std::vector<std::uint64_t> valid_acyclic_codes(int n, int threads) {
  const std::size_t pair_count = code_pairs(n).size();
  // Five pairs make 4^5 = 1024 tasks; with fewer pairs, the prefix is the whole graph.
  const std::size_t fixed = std::min<std::size_t>(pair_count, 5);
  const int tasks = 1 << (2 * fixed);
  std::vector<std::vector<std::uint64_t>> parts(static_cast<std::size_t>(tasks));
  parallel_for(tasks, threads, [&](int t) {
    acyclic_enumerator e(n);
    e.run_prefix(fixed, static_cast<std::uint64_t>(t));
    parts[static_cast<std::size_t>(t)] = std::move(e.found);
  });
  std::vector<std::uint64_t> codes;
  for (auto& p : parts) codes.insert(codes.end(), p.begin(), p.end());
  // The first pairs sit in the lowest bits, so joining the parts by prefix does not give
  // increasing codes.
  std::sort(codes.begin(), codes.end());
  return codes;
}
