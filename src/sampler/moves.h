// The walk's seven moves and the change a move makes to the graph.
#pragma once

#include <cstdint>

// In draw order: a move draw m = gen() % 7 selects move_kind(m). Under rules
// that turn complexes (see walk_rules.h) the draw of stay proposes instead
// one of the last two, which keep the edges: the lines a - b - c (a and c not
// adjacent) become the complex a -> b <- c, or the complex becomes the lines.
enum class move_kind : std::uint8_t {
  add_line,
  remove_line,
  add_arrow,
  remove_arrow,
  add_arrow_pair,
  remove_arrow_pair,
  stay,
  lines_to_complex,
  complex_to_lines,
};

// A change applied to the graph; a -> b and c -> d for the paired moves,
// a - b for the line moves. A complex turned to lines or from them is a -> b
// and c -> b (d == b), its arrows.
struct change {
  move_kind kind;
  int a, b, c, d;
};

// The moves that turn lines into arrows or back. They alone can close a
// cycle through an arrow that the closure before the move cannot foresee
// (once a - b is a -> b, b may still reach a around a cycle of lines; once
// a -> b is a - b, a may reach b through another arrow), so their validity
// test refuses such cycles itself.
inline bool turns_edges(move_kind kind) {
  return kind == move_kind::lines_to_complex || kind == move_kind::complex_to_lines;
}
