// The number of valid graphs with few edges on any number of nodes, exactly.
//
// A graph with k edges touches at most 2k nodes, and a graph is valid (free
// of cycles through an arrow, every arrow protected) exactly when each of
// its connected parts is: complexes and the paths that protect an arrow lie
// within one part. So the valid graphs with k <= K edges on n nodes are the
// disjoint unions of valid connected graphs, each of at most K + 1 nodes,
// counted once by enumerating every assignment of their edges (a line or
// an arrow either way) with the walk's own validity test, then put together
// over labelled nodes for any n.
#pragma once

#include <vector>

// The most edges counted so: the parts then have up to 7 nodes, whose
// labelled trees alone take 7^5 * 3^6 validity tests.
inline constexpr int max_sparse_edges = 6;

// connected[v][k]: valid graphs free of cycles through an arrow whose
// skeleton is connected and spans v labelled nodes, with k edges, for
// v = 0 .. max_nodes and k = 0 .. max_edges (one graph on one node, none on
// none). 0 <= max_edges <= max_sparse_edges, max_nodes >= 0.
std::vector<std::vector<double>> connected_valid_counts(int max_nodes, int max_edges,
                                                        int threads);

// g_n(k) for k = 0 .. max_edges: the valid graphs free of cycles through an
// arrow with k edges on n labelled nodes (exact integers while below 2^53,
// then to the double's precision). n >= 1.
std::vector<double> sparse_class_counts(int n, int max_edges, int threads);
