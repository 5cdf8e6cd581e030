// The graphs a walk may begin from: a checkpoint's, or a start graph read
// from a sample file. The walk only ever holds graphs without a cycle
// through an arrow whose every arrow is complex or protected.
#pragma once

#include <cstddef>
#include <string>

#include "graph/packed_graph.h"
#include "sampler/walk_rules.h"

// Whether the walk can hold `g`, whose rows stand on lines first ..
// first + n - 1 of its file; when it cannot, sets `error` to "line <first>:
// the graph (lines ...) has a cycle through an arrow" or "... is not valid:
// ...".
bool check_walkable(const bit_graph& g, std::size_t first, std::string& error);
// The same told of the graph alone: "" when the walk can hold it, else
// "has a cycle through an arrow" or "is not valid: ...".
std::string walk_problem(const bit_graph& g);

// The first of the bounds of `limits` that the walkable graph `g` breaks
// ("max-degree", "max-parents", "max-edges"), or "" when it keeps them all.
std::string broken_bound(const bit_graph& g, const walk_limits& limits);
