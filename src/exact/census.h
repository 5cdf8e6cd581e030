// Exhaustive counts of the graphs on a few nodes (graph codes as in
// exact/graph_code.h).
#pragma once

#include <cstdint>
#include <vector>

// Every assignment tested, cycles through an arrow included.
// Time: all assignments times one validity test.
std::uint64_t count_valid_assignments(int n, int threads);

// The codes of the valid graphs free of cycles through an arrow, in
// increasing order. Assignments are built pair by pair and abandoned as soon
// as they close a cycle through an arrow.
std::vector<std::uint64_t> valid_acyclic_codes(int n, int threads);
