// The ladder of weights a count runs over: from 1 down to a weight where
// the empty graph is common, spaced so that neighbouring copies overlap.
//
// Each of the m = n(n-1)/2 pairs holds an edge with a share that rises
// with the weight; taken as independent pairs with odds W (each of them a
// line or nothing, as in the undirected graphs, all of which are valid),
// P_W(empty) = (1 + W)^-m and the edges have a standard deviation of
// sqrt(m W) / (1 + W). At W_min = 1 / (2m) the empty graph then holds about
// e^-1/2 = 0.6 of the mass (the graphs with arrows need two at once and
// weigh W^2 or less). Neighbours overlap when their ln W differ by about
// one standard deviation of the edges or less: the thermodynamic length
// from W_min to 1, the integral of sqrt(m W) / (1 + W) over ln W, is
// 2 sqrt(m) (atan(1) - atan(sqrt(W_min))), and the weights are spaced
// evenly in it, W = tan^2 of evenly spaced angles, `spacing` standard
// deviations apart at most.
//
// Anchored on the exact numbers of graphs with at most K edges
// (exact/sparse_classes.h), the ladder need not reach the empty graph:
// the lowest copy need only hold graphs of at most K edges often. It stops
// where the model puts K / 2 edges on average, W = (K/2) / (m - K/2) (at
// most max_anchored_weight): the complexes' pairs of arrows make the edges
// more than the model says on few nodes, and there at least about 0.6 of
// the mass still lies on K edges or fewer (0.68 on 7 nodes with K = 5).
// The slowest copies, where adding an edge is accepted with a chance of
// about W, are the ones left out.
#pragma once

#include <vector>

inline constexpr double default_count_spacing = 1.0;
// The most edges whose numbers of graphs a count takes as known.
inline constexpr int count_anchor_edges = 5;
inline constexpr double max_anchored_weight = 0.25;

// anchor_edges = K as above; 0 for a ladder down to the empty graph.
double count_min_weight(int n, int anchor_edges = 0);

// Weights from 1 (exactly) down to count_min_weight(n, anchor_edges)
// (exactly); at least two. n >= 2, spacing > 0.
std::vector<double> count_ladder(int n, double spacing = default_count_spacing,
                                 int anchor_edges = 0);
