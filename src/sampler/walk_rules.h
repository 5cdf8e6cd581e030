// What the walk may keep beyond validity: bounds on a node's neighbours and
// parents and on the number of edges, and an edge weight W that makes the
// target proportional to W^(edges). A bound is one more precondition of a
// move; the weight is a Metropolis-Hastings acceptance with one extra draw.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sampler/moves.h"
#include "sampler/walk_engine.h"

struct walk_limits {
  std::int64_t max_degree = -1;   // neighbours of a node; -1: no bound
  std::int64_t max_parents = -1;  // arrows into a node; -1: no bound
  std::int64_t max_edges = -1;    // edges of the graph; -1: no bound
  double edge_weight = 1.0;       // > 0

  bool bounded() const { return max_degree >= 0 || max_parents >= 0 || max_edges >= 0; }
  bool plain() const { return !bounded() && edge_weight == 1.0; }
  bool operator==(const walk_limits&) const = default;
};

// The change in the number of edges a move makes.
int edge_change(move_kind kind);

// The rules of the plain walk: nothing beyond validity, no extra draw.
struct plain_rules {
  template <class Gen>
  bool allows(const change& /*ch*/, Gen& /*gen*/) {
    return true;
  }
  void kept(const change& /*ch*/) {}
};

// The bounds and the weight, with the counts they need of the current graph.
class limited_rules {
 public:
  // Counts the neighbours, parents and edges of the graph `e` holds.
  template <walk_engine Engine>
  limited_rules(const walk_limits& limits, const Engine& e) : limited_rules(limits, e.nodes()) {
    const int n = e.nodes();
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b) {
        if (a == b || !e.adjacent(a, b)) continue;
        ++degree_[static_cast<std::size_t>(a)];
        if (e.is_arrow(a, b)) {
          ++parents_[static_cast<std::size_t>(b)];
          ++edges_;
        } else if (e.is_line(a, b) && a < b) {  // b -> a is counted from b
          ++edges_;
        }
      }
    }
  }

  // Whether the changed graph stays within the bounds, and, for a move
  // whose weight factor W^delta is below 1, whether one more draw gen()
  // falls below W^delta * 2^32.
  template <class Gen>
  bool allows(const change& ch, Gen& gen) {
    const int delta = edge_change(ch.kind);
    if (delta > 0 && !within_bounds(ch)) return false;
    const auto& f = factor_[static_cast<std::size_t>(delta + 2)];
    if (!f.draws) return true;
    return static_cast<double>(static_cast<std::uint32_t>(gen())) < f.scaled;
  }
  // The move was kept: its counts follow it.
  void kept(const change& ch);

  // The first bound the graph breaks ("max-degree" ...), or "" when it is
  // within all of them.
  std::string broken_bound() const;

  std::int64_t edges() const { return edges_; }
  const walk_limits& limits() const { return limits_; }
  // Another weight for the same graph (the copies of replica exchange).
  void set_edge_weight(double w);

 private:
  limited_rules(const walk_limits& limits, int n);
  bool within_bounds(const change& ch) const;

  struct factor {
    bool draws = false;  // W^delta < 1
    double scaled = 0;   // W^delta * 2^32
  };
  walk_limits limits_;
  std::vector<std::int64_t> degree_;
  std::vector<std::int64_t> parents_;
  std::int64_t edges_ = 0;
  std::array<factor, 5> factor_{};  // delta = -2 .. 2
};
