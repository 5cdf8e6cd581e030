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
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "graph/packed_graph.h"
#include "sampler/walk_rules.h"

// The line of the graph whose out-rows are `out`, with its line end.
std::string digraph6_line(const bit_matrix& out);

// The length of such a line on n nodes, its line end included: the same
// for every graph on n nodes.
std::size_t digraph6_line_bytes(int n);

// Reads one line (without its line end) into `g`; false with `error` set
// ("...: what is wrong") when it is not a digraph6 line on 1 to
// `most_nodes` nodes with an empty diagonal.
bool read_digraph6(std::string_view line, int most_nodes, bit_graph& g, std::string& error);

// The nodes a digraph6 line on 1 to `most_nodes` nodes says it has, read
// from its first characters (at most 8 are needed); 0 with `error` set when
// they are not those of such a line.
int digraph6_nodes(std::string_view line, int most_nodes, std::string& error);

// Every line of the digraph6 file `name`, each handed to `each(L, graph)`
// in turn: each must be a whole line (its line end included) of a graph on
// n nodes that the walk can hold. "" when all are (an empty file holds no
// sample); else "line L: what is wrong", or why the file cannot be read
// (only a regular file is, without waiting, no line longer than n allows).
std::string read_digraph6_file(const std::string& name, int n,
                               const std::function<void(std::int64_t, const bit_graph&)>& each);

// What is wrong with the first `lines` lines of the digraph6 file `name`,
// the samples a resumed chain keeps: each must be exactly a line of n
// nodes as digraph6_line writes it, of a graph the walk can hold within
// `limits`, and the last must be `last` when it is given (the graph of a
// checkpoint taken at the end of a sample), and `also(L, graph)` must
// return "" for each (what else the run knows of its samples: its trace).
// "" when all are; else "line L: what is wrong", or why the file cannot be
// read.
std::string kept_digraph6_problem(
    const std::string& name, int n, std::int64_t lines, const walk_limits& limits,
    const bit_graph* last,
    const std::function<std::string(std::int64_t, const bit_graph&)>& also);
