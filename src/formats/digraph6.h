// The digraph6 format of nauty: one directed graph a line. The 0/1 matrix
// of a sample already is a directed adjacency matrix in which a line is a
// pair of opposite arcs, so one digraph6 line carries a sample exactly.
//
// A line is '&', then n (one character 63 + n for n up to 62; '~' and three
// characters of 6 bits for n up to 258047; "~~" and six for more), then
// the n*n entries row by row, [0][0], [0][1], ..., six to a character
// (63 + their value, the first entry in the highest bit, the last
// character padded with zeros), then '\n'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "graph/packed_graph.h"

// The line of the graph whose out-rows are `out`, with its line end.
std::string digraph6_line(const bit_matrix& out);

// The length of such a line on n nodes, its line end included: the same
// for every graph on n nodes.
std::size_t digraph6_line_bytes(int n);

// Reads one line (without its line end) into `g`; false with `error` set
// ("...: what is wrong") when it is not a digraph6 line on 1 to
// `most_nodes` nodes with an empty diagonal.
bool read_digraph6(std::string_view line, int most_nodes, bit_graph& g, std::string& error);
