/*
 * Bounds are tested against running counts of edges, neighbours and parents, so a proposal needs
 * no scan of the graph. within_bounds reads the counts as they stood before the move, and kept
 * then moves them on, so it must run once for each kept move and for no refused one. The weight
 * enters through a table of five factors, indexed by the change in edges.
 */
#include "sampler/walk_rules.h"

#include <algorithm>
#include <cmath>

#include "sampler/chain_streams.h"

// A turn swaps two lines for two arrows or back, hence 0: its weight factor is 1 and it takes no
// draw.
int edge_change(move_kind kind) {
  switch (kind) {
    case move_kind::add_line:
    case move_kind::add_arrow:
      return 1;
    case move_kind::remove_line:
    case move_kind::remove_arrow:
      return -1;
    case move_kind::add_arrow_pair:
      return 2;
    case move_kind::remove_arrow_pair:
      return -2;
    case move_kind::stay:
    case move_kind::lines_to_complex:
    case move_kind::complex_to_lines:
      return 0;
  }
  return 0;
}

// Leaves the counts at zero; the public constructor delegates here and then counts the graph.
limited_rules::limited_rules(const walk_limits& limits, int n)
    : limits_(limits),
      degree_(static_cast<std::size_t>(n), 0),
      parents_(static_cast<std::size_t>(n), 0) {
  set_edge_weight(limits.edge_weight);
}

void limited_rules::set_edge_weight(double w) {
  limits_.edge_weight = w;
  // W^delta from products and one division only, so that every compiler
  // gets the same bits.
  const double w2 = w * w;
  // Slot k holds W^(k - 2). With W = 0.5 the powers are 4, 2, 1, 0.5 and 0.25, so only moves that
  // add one or two edges take a draw.
  const std::array<double, 5> power = {1.0 / w2, 1.0 / w, 1.0, w, w2};
  for (std::size_t k = 0; k < power.size(); ++k) {
    factor_[k].draws = power[k] < 1.0;
    factor_[k].scaled = power[k] * draw_values;
  }
}

std::uint64_t limited_rules::accepting_draws(int delta) const {
  constexpr std::uint64_t all = std::uint64_t{1} << 32;
  const factor& f = factor_[delta_slot(delta)];
  if (!f.draws) return all;
  // A value u is taken when double(u) < scaled, exactly when u < ceil(scaled).
  return std::min(all, static_cast<std::uint64_t>(std::ceil(f.scaled)));
}

// Expects a move that adds edges or parents, as allows ensures: the parent test below takes every
// kind but add_line to give b a new parent, removals included.
bool limited_rules::within_bounds(const change& ch) const {
  if (ch.kind == move_kind::lines_to_complex) {
    // The same neighbours; the head gains two parents.
    return limits_.max_parents < 0 ||
           parents_[static_cast<std::size_t>(ch.b)] + 2 <= limits_.max_parents;
  }
  const int delta = edge_change(ch.kind);
  if (limits_.max_edges >= 0 && edges_ + delta > limits_.max_edges) return false;
  // Each new edge gives each of its ends one more neighbour, and an arrow
  // its head one more parent; the heads of a pair may be one node.
  const auto count = [](int node, int x, int y) {
    return static_cast<std::int64_t>(node == x) + static_cast<std::int64_t>(node == y);
  };
  const bool pair = ch.kind == move_kind::add_arrow_pair;
  // A single edge repeats its two ends, which merely tests them twice. For the pair a -> b, c -> b
  // with a and c distinct, b gains two neighbours and a and c one each.
  const std::array<int, 4> ends = {ch.a, ch.b, pair ? ch.c : ch.a, pair ? ch.d : ch.b};
  if (limits_.max_degree >= 0) {
    for (const int v : ends) {
      const std::int64_t more = pair ? count(v, ch.a, ch.b) + count(v, ch.c, ch.d)
                                     : count(v, ch.a, ch.b);
      if (degree_[static_cast<std::size_t>(v)] + more > limits_.max_degree) return false;
    }
  }
  if (limits_.max_parents >= 0 && ch.kind != move_kind::add_line) {
    const std::int64_t more_b = pair ? 1 + static_cast<std::int64_t>(ch.b == ch.d) : 1;
    if (parents_[static_cast<std::size_t>(ch.b)] + more_b > limits_.max_parents) return false;
    if (pair && parents_[static_cast<std::size_t>(ch.d)] + (ch.b == ch.d ? 2 : 1) >
                    limits_.max_parents) {
      return false;
    }
  }
  return true;
}

void limited_rules::kept(const change& ch) {
  if (turns_edges(ch.kind)) {
    // The edges and neighbours stay; the head's two parents come or go.
    parents_[static_cast<std::size_t>(ch.b)] += ch.kind == move_kind::lines_to_complex ? 2 : -2;
    return;
  }
  const int delta = edge_change(ch.kind);
  edges_ += delta;
  // The sign only: a pair has delta 2 but step 1, because edge runs once for each of its arrows.
  const std::int64_t step = delta > 0 ? 1 : -1;
  const auto edge = [&](int x, int y, bool arrow) {
    degree_[static_cast<std::size_t>(x)] += step;
    degree_[static_cast<std::size_t>(y)] += step;
    if (arrow) parents_[static_cast<std::size_t>(y)] += step;
  };
  switch (ch.kind) {
    case move_kind::add_line:
    case move_kind::remove_line:
      edge(ch.a, ch.b, false);
      break;
    case move_kind::add_arrow:
    case move_kind::remove_arrow:
      edge(ch.a, ch.b, true);
      break;
    case move_kind::add_arrow_pair:
    case move_kind::remove_arrow_pair:
      edge(ch.a, ch.b, true);
      edge(ch.c, ch.d, true);
      break;
    case move_kind::stay:
    case move_kind::lines_to_complex:
    case move_kind::complex_to_lines:
      break;
  }
}

// Judges the counts as they stand, not a move, so it also finds a bound that the starting graph
// already breaks.
std::string limited_rules::broken_bound() const {
  if (limits_.max_edges >= 0 && edges_ > limits_.max_edges) return "max-edges";
  for (std::size_t v = 0; v < degree_.size(); ++v) {
    if (limits_.max_degree >= 0 && degree_[v] > limits_.max_degree) return "max-degree";
    if (limits_.max_parents >= 0 && parents_[v] > limits_.max_parents) return "max-parents";
  }
  return "";
}
