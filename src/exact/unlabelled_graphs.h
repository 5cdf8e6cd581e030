// The graphs free of cycles through an arrow on a few nodes up to
// isomorphism, one canonical code for each class (exact/canonical_form.h),
// built node by node: every graph on k nodes extended by a node in every
// way (exact/node_extension.h), each extension reduced to its canonical
// code, the codes gathered without repeats. Being free of cycles through an
// arrow passes to induced subgraphs, so every class on k nodes is reached
// from one on k-1.
#pragma once

#include <cstdint>
#include <vector>

#include "exact/canonical_form.h"

// One graph of each class on n nodes (0 <= n <= max_canonical_nodes()), in
// increasing order of canonical code, each with its automorphism count.
// Time complexity: one canonical form for each extension of each class on
// n-1, 2 ... n-1 nodes.
std::vector<canonical_code> unlabelled_acyclic_graphs(int n, int threads);

// The next level: the classes on n nodes from those on n-1 (as returned
// above for n-1).
std::vector<canonical_code> extend_classes(int n, const std::vector<canonical_code>& smaller,
                                           int threads);
