/*
 * Counts small graphs by brute force and by search. One path tests every code; another builds
 * codes pair by pair and drops a branch once it closes a cycle through an arrow; the last searches
 * breadth first among the codes of the second, which must come sorted because it looks them up by
 * bisection. The codes tie these together, so each place that walks the pairs must keep the same
 * order. Work is split into tasks that own their graphs and workspaces and share only a task
 * counter and, in the full count, a total.
 */
#include "census.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <utility>

namespace {

// Translates between a pair's place in the code and its nodes. The table has a fixed size, so n
// may not exceed max_census_nodes.
struct pair_index {
  int n;
  std::vector<std::pair<int, int>> pairs;  // in code order
  std::array<std::array<int, max_census_nodes>, max_census_nodes> index{};

  explicit pair_index(int nodes) : n(nodes) {
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        // The size before the insertion is the pair's place: for n = 4, (0,1) is 0, (0,3) is 2 and
        // (1,2) is 3. Either order of the nodes finds it.
        index[i][j] = index[j][i] = static_cast<int>(pairs.size());
        pairs.emplace_back(i, j);
      }
    }
  }
};

// Runs f(task) for task = 0 .. tasks-1 on `threads` threads.
template <class F>
void parallel_for(int tasks, int threads, F&& f) {
  std::atomic<int> next{0};
  const auto work = [&] {
    // The atomic increment gives each task to one thread, in no fixed order of completion, so f
    // must write to a place of its own or to an atomic.
    for (int t = next++; t < tasks; t = next++) f(t);
  };
  std::vector<std::thread> pool;
  // The calling thread works too: 4 threads start 3 more, and 1 or less starts none.
  for (int k = 1; k < std::max(1, threads); ++k) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}

// Assigns pairs one by one, keeping the closure (one bit mask per node) so
// that an assignment closing a cycle through an arrow is dropped at once.
struct acyclic_enumerator {
  int n;
  std::vector<std::pair<int, int>> pairs;
  // Bit j of reach[i] is set when i reaches j along arrows and lines; each node reaches itself.
  std::array<std::uint32_t, max_census_nodes> reach{};
  bit_graph g;
  bit_matrix r;
  bit_matrix m;
  validity_workspace ws;
  std::vector<std::uint64_t> found;

  explicit acyclic_enumerator(int nodes)
      : n(nodes),
        pairs(pair_index(nodes).pairs),
        g(make_bit_graph(nodes)),
        r(make_bit_matrix(nodes)),
        m(make_bit_matrix(nodes)),
        ws(make_validity_workspace(nodes)) {
    for (int i = 0; i < n; ++i) reach[i] = 1U << i;
  }

  bool reaches(int i, int j) const { return ((reach[i] >> j) & 1U) != 0; }

  // Adds state s to pair (i, j); false when that closes a cycle.
  bool add(int i, int j, std::uint64_t s) {
    // A refused state returns before the graph or the closure is touched. For n = 3 with 0 -> 1
    // and 2 -> 0, node 2 reaches all three, so 1 -> 2 is refused.
    if (s == 0) return true;
    if (s == 2) std::swap(i, j);
    std::uint32_t from = 0;
    if (s == 3) {
      // A line is a way in both directions, so it closes a cycle through an arrow exactly when one
      // end already reaches the other but not the reverse.
      if (reaches(i, j) != reaches(j, i)) return false;
      from = reach[i] | reach[j];
    } else {
      if (reaches(j, i)) return false;
      from = reach[j];
    }
    // `from` was taken before the loop, so updating the rows in place cannot change what is added.
    // The tail itself is covered because it reaches itself.
    for (int k = 0; k < n; ++k) {
      if (reaches(k, i) || (s == 3 && reaches(k, j))) reach[k] |= from;
    }
    set_entry(g, i, j, 1);
    if (s == 3) set_entry(g, j, i, 1);
    return true;
  }

  void clear_pair(int i, int j) {
    set_entry(g, i, j, 0);
    set_entry(g, j, i, 0);
  }

  void extend(std::size_t p, std::uint64_t code) {
    if (p == pairs.size()) {
      // Validity is tested only once every pair has its state.
      if (fast::is_valid_graph(g, r, m, ws)) found.push_back(code);
      return;
    }
    const auto [i, j] = pairs[p];
    for (std::uint64_t s = 0; s < 4; ++s) {
      // A node may be reached by several ways, so the closure cannot be undone bit by bit; the
      // copy restores it.
      const auto saved = reach;
      if (add(i, j, s)) extend(p + 1, code | (s << (2 * p)));
      clear_pair(i, j);
      reach = saved;
    }
  }

  // Runs the assignments whose first `fixed` pairs take the states in
  // `prefix` (two bits each).
  void run_prefix(std::size_t fixed, std::uint64_t prefix) {
    bool ok = true;
    for (std::size_t p = 0; p < fixed && ok; ++p) {
      // Prefix 6 is binary 0110: pair 0 takes state 2 and pair 1 state 1.
      ok = add(pairs[p].first, pairs[p].second, (prefix >> (2 * p)) & 3U);
    }
    if (ok) extend(fixed, prefix);
    // Back to the empty graph, so that another prefix can follow; `found` keeps its codes.
    for (int i = 0; i < n; ++i) reach[i] = 1U << i;
    std::fill(g.out.bits.begin(), g.out.bits.end(), word{0});
    std::fill(g.in.bits.begin(), g.in.bits.end(), word{0});
  }
};

}  // namespace

graph_matrix graph_from_code(int n, std::uint64_t code) {
  graph_matrix g = make_matrix(n);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const auto state = code & 3U;
      code >>= 2U;
      if (state == 1 || state == 3) g[i][j] = 1;
      if (state == 2 || state == 3) g[j][i] = 1;
    }
  }
  return g;
}

std::uint64_t code_of(const graph_matrix& graph) {
  const int n = static_cast<int>(graph.size());
  std::uint64_t code = 0;
  int shift = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const std::uint64_t state = (graph[i][j] != 0 ? 1U : 0U) | (graph[j][i] != 0 ? 2U : 0U);
      code |= state << shift;
      shift += 2;
    }
  }
  return code;
}

std::uint64_t assignment_count(int n) {
  // Two bits for each of n(n-1)/2 pairs: n = 4 gives 2^12 = 4096. The shift must stay below 64,
  // which holds up to n = 8.
  return std::uint64_t{1} << static_cast<unsigned>(n * (n - 1));
}

std::uint64_t count_valid_assignments(int n, int threads) {
  const std::uint64_t total = assignment_count(n);
  // Both numbers are powers of two, so the division leaves no code out: n = 3 is one task of 64
  // codes, n = 5 is 4096 tasks of 256.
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
      count += fast::is_valid_graph(g, r, m, ws) ? 1 : 0;
    }
    valid += count;
  });
  return valid;
}

std::vector<std::uint64_t> valid_acyclic_codes(int n, int threads) {
  const std::size_t pair_count = pair_index(n).pairs.size();
  // At most 4^5 = 1024 tasks; n = 3 has only three pairs and gives 64, each a full assignment.
  const std::size_t fixed = std::min<std::size_t>(pair_count, 5);
  const int tasks = 1 << (2 * fixed);
  std::vector<std::vector<std::uint64_t>> parts(static_cast<std::size_t>(tasks));
  parallel_for(tasks, threads, [&](int t) {
    acyclic_enumerator e(n);
    e.run_prefix(fixed, static_cast<std::uint64_t>(t));
    // Each task fills its own slot, so no lock is needed.
    parts[static_cast<std::size_t>(t)] = std::move(e.found);
  });
  std::vector<std::uint64_t> codes;
  for (auto& p : parts) codes.insert(codes.end(), p.begin(), p.end());
  // The first pairs vary slowest in the search but hold the lowest bits, so codes are not found in
  // increasing order.
  std::sort(codes.begin(), codes.end());
  return codes;
}

std::uint64_t count_reachable(int n, const std::vector<std::uint64_t>& valid_acyclic) {
  const pair_index pi(n);
  const auto state_of = [&](std::uint64_t code, int i, int j) {
    // As seen from i: 0 nothing, 1 i -> j, 2 j -> i, 3 line.
    const auto s = (code >> (2 * pi.index[i][j])) & 3U;
    // Seen from the larger node the arrows swap, 1 with 2; nothing and a line look the same from
    // both ends.
    return (i < j || s == 0 || s == 3) ? s : 3U - s;
  };
  const auto with_arrow = [&](std::uint64_t code, int i, int j) {
    // The pair must be empty: adding 2 over a 1 would make 3, a line.
    return code | (std::uint64_t{i < j ? 1U : 2U} << (2 * pi.index[i][j]));
  };
  const auto cleared = [&](std::uint64_t code, int i, int j) {
    return code & ~(std::uint64_t{3} << (2 * pi.index[i][j]));
  };
  std::vector<char> seen(valid_acyclic.size(), 0);
  std::vector<std::size_t> queue;
  // Drops a code outside the set, and marks one on entry so that it is queued once.
  const auto visit = [&](std::uint64_t code) {
    const auto it = std::lower_bound(valid_acyclic.begin(), valid_acyclic.end(), code);
    if (it == valid_acyclic.end() || *it != code) return;
    const auto k = static_cast<std::size_t>(it - valid_acyclic.begin());
    if (seen[k] == 0) {
      seen[k] = 1;
      queue.push_back(k);
    }
  };
  visit(0);
  // The queue grows while it is read, so it is walked by index.
  for (std::size_t head = 0; head < queue.size(); ++head) {  // NOLINT(modernize-loop-convert)
    const std::uint64_t code = valid_acyclic[queue[head]];
    const auto adjacent = [&](int i, int j) { return state_of(code, i, j) != 0; };
    const auto arrow = [&](int i, int j) { return state_of(code, i, j) == 1; };
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b) {
        if (a == b) continue;
        const auto s = state_of(code, a, b);
        if (s == 0) {
          visit(code | (std::uint64_t{3} << (2 * pi.index[a][b])));  // add_line
          visit(with_arrow(code, a, b));                               // add_arrow
        } else {
          visit(cleared(code, a, b));  // remove_line, remove_arrow
        }
        for (int c = 0; c < n; ++c) {
          for (int d = 0; d < n; ++d) {
            // The same node conditions as chain_step's pair moves; b and d may coincide. Only the
            // graph after both changes is looked up, so a pair move can pass where a single arrow
            // would leave the set.
            if (a == c || a == d || b == c || c == d || adjacent(a, c)) continue;
            if (s == 0 && !adjacent(c, d)) {
              visit(with_arrow(with_arrow(code, a, b), c, d));  // add_arrow_pair
            }
            if (arrow(a, b) && arrow(c, d)) {
              visit(cleared(cleared(code, a, b), c, d));  // remove_arrow_pair
            }
          }
        }
      }
    }
  }
  // Entries are never taken out, so the queue's length is the number reached.
  return queue.size();
}
