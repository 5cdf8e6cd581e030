// Validity straight from its definitions, by brute force, sharing no code
// with either test: every sequence of distinct nodes that starts with an
// arrow, goes on along lines and ends with an arrow back is tried as a
// complex and kept when it is an induced path; the closure is Warshall's;
// protection is tried for every pair of a complex arrow. For graphs of up to
// about eight nodes.
#pragma once

#include <cstddef>
#include <vector>

#include "graph/matrix.h"

struct oracle_answer {
  bool valid = true;
  graph_matrix reach;
  graph_matrix marks;
};

class validity_oracle {
 public:
  explicit validity_oracle(const graph_matrix& g)
      : g_(g), n_(static_cast<int>(g.size())) {}

  oracle_answer answer() {
    oracle_answer a;
    a.marks.assign(n_, std::vector<std::int32_t>(n_, 0));
    a.reach = g_;
    for (int i = 0; i < n_; ++i) a.reach[i][i] = 1;
    for (int k = 0; k < n_; ++k) {
      for (int i = 0; i < n_; ++i) {
        for (int j = 0; j < n_; ++j) {
          if (a.reach[i][k] == 1 && a.reach[k][j] == 1) a.reach[i][j] = 1;
        }
      }
    }
    for (int a0 = 0; a0 < n_; ++a0) {
      for (int c1 = 0; c1 < n_; ++c1) {
        if (!arrow(a0, c1)) continue;
        path_ = {a0, c1};
        extend(a.marks);
      }
    }
    for (int i = 0; i < n_; ++i) {
      for (int j = 0; j < n_; ++j) {
        if (!arrow(i, j) || a.marks[i][j] == 1) continue;
        bool is_protected = false;
        for (int k = 0; k < n_ && !is_protected; ++k) {
          for (int l = 0; l < n_ && !is_protected; ++l) {
            is_protected = a.marks[k][l] == 1 && a.reach[i][k] == 1 && a.reach[l][j] == 1;
          }
        }
        if (!is_protected) a.valid = false;
      }
    }
    return a;
  }

 private:
  bool arrow(int i, int j) const { return g_[i][j] == 1 && g_[j][i] == 0; }
  bool line(int i, int j) const { return g_[i][j] == 1 && g_[j][i] == 1; }
  bool joined(int i, int j) const { return g_[i][j] == 1 || g_[j][i] == 1; }
  bool on_path(int x) const {
    for (const int p : path_) {
      if (p == x) return true;
    }
    return false;
  }

  // path_ is a, c1, ..., ck; try every b closing it and every line going on.
  void extend(graph_matrix& marks) {
    const int end = path_.back();
    for (int x = 0; x < n_; ++x) {
      if (on_path(x)) continue;
      if (arrow(x, end)) {
        path_.push_back(x);
        if (induced()) {
          marks[path_[0]][path_[1]] = 1;
          marks[x][end] = 1;
        }
        path_.pop_back();
      }
      if (line(end, x)) {
        path_.push_back(x);
        extend(marks);
        path_.pop_back();
      }
    }
  }

  // No two nodes of the path are adjacent unless they follow each other.
  bool induced() const {
    for (std::size_t p = 0; p < path_.size(); ++p) {
      for (std::size_t q = p + 2; q < path_.size(); ++q) {
        if (joined(path_[p], path_[q])) return false;
      }
    }
    return true;
  }

  const graph_matrix& g_;
  int n_;
  std::vector<int> path_;
};

inline oracle_answer validity_by_definition(const graph_matrix& g) {
  return validity_oracle(g).answer();
}
