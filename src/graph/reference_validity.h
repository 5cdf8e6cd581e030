// The reference validity test: an exhaustive search of the induced line
// paths that leave each arrow, then a pairwise protection scan. The packed
// test is held to it.
#pragma once

#include "graph/matrix.h"

// Overwrites `reach` with the closure of `graph` and `marks` with its complex
// arrows (marks[i][j] = 1 exactly when i -> j is the first or last arrow of a
// complex), both complete whatever the result. Returns true when every arrow
// is a complex arrow or is protected by one (its tail reaches the complex
// arrow's tail and the complex arrow's head reaches its head).
// Time complexity: grows with the number of induced line paths leaving each
// arrow (exponential in the worst case), plus O(n^3) for the closure and
// O(n^2) per unmarked arrow for the protection check.
bool is_valid_graph(const graph_matrix& graph, graph_matrix& reach,
                    graph_matrix& marks);
