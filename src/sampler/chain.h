// The walk itself: one step of the chain, over any engine.
//
// Each step draws one of seven moves and the nodes it needs, checks the move's
// preconditions against the graph and its closure, applies the change, and
// keeps it only when the changed graph passes the validity test. These are
// the only rules of the walk: the run, the exact transitions and the
// reachability count all drive chain_step.
#pragma once

#include <cstdint>
#include <random>
#include <type_traits>

#include "sampler/moves.h"
#include "sampler/twister.h"
#include "sampler/walk_engine.h"
#include "sampler/walk_rules.h"

namespace chain_detail {

template <walk_engine Engine>
void undo(Engine& e, const change& ch) {
  switch (ch.kind) {
    case move_kind::add_line:
      e.set_entry(ch.a, ch.b, 0);
      e.set_entry(ch.b, ch.a, 0);
      break;
    case move_kind::remove_line:
      e.set_entry(ch.a, ch.b, 1);
      e.set_entry(ch.b, ch.a, 1);
      break;
    case move_kind::add_arrow:
      e.set_entry(ch.a, ch.b, 0);
      break;
    case move_kind::remove_arrow:
      e.set_entry(ch.a, ch.b, 1);
      break;
    case move_kind::add_arrow_pair:
      e.set_entry(ch.a, ch.b, 0);
      e.set_entry(ch.c, ch.d, 0);
      break;
    case move_kind::remove_arrow_pair:
      e.set_entry(ch.a, ch.b, 1);
      e.set_entry(ch.c, ch.d, 1);
      break;
    case move_kind::lines_to_complex:
      e.set_entry(ch.b, ch.a, 1);
      e.set_entry(ch.d, ch.c, 1);
      break;
    case move_kind::complex_to_lines:
      e.set_entry(ch.b, ch.a, 0);
      e.set_entry(ch.d, ch.c, 0);
      break;
    case move_kind::stay:
      break;
  }
}

// The change is already applied; keep it when the rules allow it (which
// may take a draw) and the graph is still valid.
template <walk_engine Engine, class Rules, class Gen>
bool keep_or_undo(Engine& e, const change& ch, Rules& rules, Gen& gen) {
  if (rules.allows(ch, gen) && e.test(ch)) {
    e.accept();
    rules.kept(ch);
    return true;
  }
  undo(e, ch);
  return false;
}

// The draw of stay under rules that turn complexes: nodes a, b, c, in
// that order. The lines a - b - c become the complex a -> b <- c, and the
// complex the lines, when a and c are distinct and not adjacent. The same
// three draws (or c, b, a) lead back, so the proposal is symmetric; the
// edges stay, so the weight takes no draw.
template <walk_engine Engine, class Rules, class Gen, class DrawNode>
bool turn_complex(Engine& e, Rules& rules, Gen& gen, DrawNode&& draw_node) {
  const int a = draw_node();
  const int b = draw_node();
  const int c = draw_node();
  if (a == b || a == c || b == c || e.adjacent(a, c)) return false;
  if (e.is_line(a, b) && e.is_line(c, b)) {
    e.set_entry(b, a, 0);
    e.set_entry(b, c, 0);
    return keep_or_undo(e, {move_kind::lines_to_complex, a, b, c, b}, rules, gen);
  }
  if (e.is_arrow(a, b) && e.is_arrow(c, b)) {
    e.set_entry(b, a, 1);
    e.set_entry(b, c, 1);
    return keep_or_undo(e, {move_kind::complex_to_lines, a, b, c, b}, rules, gen);
  }
  return false;
}

}  // namespace chain_detail

// One iteration of the walk. Returns true when a change was accepted. The
// draws come from `gen`, whose operator() yields unsigned 32-bit values: the
// move is gen() % 7 and each node gen() % n, drawn in the order a, b, c, d.
// Every move draws all its nodes before checking anything, except
// add_arrow_pair, which draws c and d only once a -> b has passed its checks.
// `rules` (see walk_rules.h) are checked once a move's own preconditions
// hold, just before the validity test; rules that turn complexes make stay
// draw three nodes (see turn_complex), others leave it drawing none.
template <walk_engine Engine, class Gen, class Rules = plain_rules>
bool chain_step(Engine& e, Gen& gen, Rules&& rules = Rules{}) {
  using chain_detail::keep_or_undo;
  const auto n = static_cast<std::uint32_t>(e.nodes());
  const auto draw_node = [&] {
    return static_cast<int>(static_cast<std::uint32_t>(gen()) % n);
  };
  const auto m = static_cast<move_kind>(static_cast<std::uint32_t>(gen()) % 7U);
  switch (m) {
    case move_kind::add_line: {
      const int a = draw_node();
      const int b = draw_node();
      // Both reach each other (already joined by lines) or neither reaches
      // the other: a new line then closes no cycle through an arrow.
      if (a == b || e.adjacent(a, b) ||
          static_cast<int>(e.reaches(a, b)) + static_cast<int>(e.reaches(b, a)) == 1) {
        return false;
      }
      e.set_entry(a, b, 1);
      e.set_entry(b, a, 1);
      return keep_or_undo(e, {m, a, b, 0, 0}, rules, gen);
    }
    case move_kind::remove_line: {
      const int a = draw_node();
      const int b = draw_node();
      if (a == b || !e.is_line(a, b)) return false;
      e.set_entry(a, b, 0);
      e.set_entry(b, a, 0);
      return keep_or_undo(e, {m, a, b, 0, 0}, rules, gen);
    }
    case move_kind::add_arrow: {
      const int a = draw_node();
      const int b = draw_node();
      if (a == b || e.adjacent(a, b) || e.reaches(b, a)) return false;
      e.set_entry(a, b, 1);
      return keep_or_undo(e, {m, a, b, 0, 0}, rules, gen);
    }
    case move_kind::remove_arrow: {
      const int a = draw_node();
      const int b = draw_node();
      if (a == b || !e.is_arrow(a, b)) return false;
      e.set_entry(a, b, 0);
      return keep_or_undo(e, {m, a, b, 0, 0}, rules, gen);
    }
    case move_kind::add_arrow_pair: {
      const int a = draw_node();
      const int b = draw_node();
      if (a == b || e.adjacent(a, b) || e.reaches(b, a)) return false;
      e.set_entry(a, b, 1);
      e.close_candidate_with_arrow(a, b);
      const int c = draw_node();
      const int d = draw_node();
      // b and d may coincide: a -> b <- c with a, c not adjacent.
      if (a == c || a == d || b == c || c == d || e.adjacent(c, d) ||
          e.adjacent(a, c) || e.cand_reaches(d, c)) {
        e.set_entry(a, b, 0);
        return false;
      }
      e.set_entry(c, d, 1);
      return keep_or_undo(e, {m, a, b, c, d}, rules, gen);
    }
    case move_kind::remove_arrow_pair: {
      const int a = draw_node();
      const int b = draw_node();
      const int c = draw_node();
      const int d = draw_node();
      if (a == b || a == c || a == d || b == c || c == d || !e.is_arrow(a, b) ||
          !e.is_arrow(c, d) || e.adjacent(a, c)) {
        return false;
      }
      e.set_entry(a, b, 0);
      e.set_entry(c, d, 0);
      return keep_or_undo(e, {m, a, b, c, d}, rules, gen);
    }
    case move_kind::stay:
      if (rules.turns_complexes()) return chain_detail::turn_complex(e, rules, gen, draw_node);
      return false;
    case move_kind::lines_to_complex:
    case move_kind::complex_to_lines:
      break;  // never drawn as such: see stay
  }
  return false;
}

// Walks at least this long draw std::mt19937's numbers from a twister: its
// two copies of the state cost about as much as a few hundred iterations.
// A walk_stream (a walker's) holds its twister throughout.
inline constexpr std::int64_t twister_walk = std::int64_t{1} << 14;

// n_its iterations of the walk on `e`, continuing from the graph it holds;
// each accepted move adds 1 to `success_count`.
template <walk_engine Engine, class Gen, class Rules = plain_rules>
void run_chain(Engine& e, std::int64_t& success_count, std::int64_t n_its, Gen& gen,
               Rules&& rules = Rules{}) {
  if constexpr (std::is_same_v<Gen, walk_stream>) {
    gen.with([&](auto& g) { run_chain(e, success_count, n_its, g, rules); });
  } else {
    if constexpr (std::is_same_v<Gen, std::mt19937>) {
      twister t;
      if (n_its >= twister_walk && t.take(gen)) {
        run_chain(e, success_count, n_its, t, rules);
        t.give(gen);
        return;
      }
    }
    for (std::int64_t it = 0; it < n_its; ++it) {
      if (chain_step(e, gen, rules)) ++success_count;
    }
  }
}
