// What the walk may keep beyond validity: bounds on a node's neighbours and
// parents and on the number of edges, and an edge weight W that makes the
// target proportional to W^(edges). A bound is one more precondition of a
// move; the weight is a Metropolis-Hastings acceptance with one extra draw.
#pragma once

#include <array>
#include <cstddef>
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

// The slot of an edge change -2 .. 2 in a table of five.
inline std::size_t delta_slot(int delta) {
  const int slot = delta + 2;
  return static_cast<std::size_t>(slot);
}

// The rules of the plain walk: nothing beyond validity, no extra draw, and
// the draw of stay proposes nothing.
struct plain_rules {
  template <class Gen>
  bool allows(const change& /*ch*/, Gen& /*gen*/) {
    return true;
  }
  void kept(const change& /*ch*/) {}
  static constexpr bool turns_complexes() { return false; }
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
        } else if (a < b && e.is_line(a, b)) {
          ++edges_;  // a line once, from its lower end
        }
      }
    }
  }

  // Whether the changed graph stays within the bounds, and, for a move
  // whose weight factor W^delta is below 1, whether one more draw gen()
  // falls below W^delta * 2^32. Only a move that adds edges, or parents
  // (lines turned into a complex), can leave the bounds.
  template <class Gen>
  bool allows(const change& ch, Gen& gen) {
    const int delta = edge_change(ch.kind);
    if ((delta > 0 || ch.kind == move_kind::lines_to_complex) && !within_bounds(ch)) {
      return false;
    }
    const auto& f = factor_[delta_slot(delta)];
    if (!f.draws) return true;
    return static_cast<double>(static_cast<std::uint32_t>(gen())) < f.scaled;
  }
  // The move was kept: its counts follow it.
  void kept(const change& ch);

  // The first bound the graph breaks ("max-degree" ...), or "" when it is
  // within all of them.
  std::string broken_bound() const;

  // Of the 2^32 values of the weight's draw for a move that changes the
  // edges by `delta`, how many let it go on: all of them when W^delta >= 1
  // (no draw is taken), else the values below W^delta * 2^32, that is
  // ceil(W^delta * 2^32) of them. The exact transitions weigh the draw so.
  std::uint64_t accepting_draws(int delta) const;
  bool draws_for(int delta) const { return factor_[delta_slot(delta)].draws; }

  std::int64_t edges() const { return edges_; }
  const walk_limits& limits() const { return limits_; }
  // Another weight for the same graph (the copies of replica exchange).
  void set_edge_weight(double w);

  // Whether the draw of stay turns two lines a - b - c into the complex
  // a -> b <- c or back (see chain_step); off unless asked for, so that a
  // walk keeps its draws. At a low weight, where a new edge is kept with a
  // chance of about W, the walk otherwise builds a complex where there is
  // none only by adding its two arrows at once (W^2); this move builds it
  // from two lines, as common there as the complex, in one step that the
  // weight does not refuse.
  bool turns_complexes() const { return turns_; }
  void turn_complexes(bool on) { turns_ = on; }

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
  bool turns_ = false;
};
