// The walk's seven moves and the change a move makes to the graph.
#pragma once

#include <cstdint>

// In draw order: a move draw m = gen() % 7 selects move_kind(m).
enum class move_kind : std::uint8_t {
  add_line,
  remove_line,
  add_arrow,
  remove_arrow,
  add_arrow_pair,
  remove_arrow_pair,
  stay,
};

// A change applied to the graph; a -> b and c -> d for the paired moves,
// a - b for the line moves.
struct change {
  move_kind kind;
  int a, b, c, d;
};
