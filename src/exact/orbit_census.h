// Exact sums over the valid graphs free of cycles through an arrow on n
// nodes, from the classes on n-1 nodes (exact/unlabelled_graphs.h) instead
// of from every assignment. Every labelled graph on n nodes extends the
// graph it induces on nodes 0 .. n-2, and the (n-1)! / automorphisms
// labelled graphs of one class on n-1 nodes have extensions that match one
// for one, valid or not, with the same measures: so each valid extension of
// a class's graph stands for (n-1)! / automorphisms labelled graphs on n
// nodes, and every count and sum below is a sum of such weights.
//
// The classes split into independent parts (class k belongs to part
// k mod parts), each summed on its own; the parts' sums add up to the whole.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "exact/canonical_form.h"
#include "measures/measures.h"
#include "sampler/walk_rules.h"

// Sums of each measure and of its square over a set of labelled graphs.
struct level_sums {
  std::int64_t graphs = 0;
  std::array<std::int64_t, measure_count> sum{};
  std::array<std::int64_t, measure_count> sum_of_squares{};
};

struct census_split {
  int part = 0;   // 0 .. parts-1
  int parts = 1;
};

struct orbit_census {
  std::int64_t valid = 0;              // labelled valid graphs free of cycles through an arrow
  std::vector<level_sums> by_edges;    // those within the bounds, by number of edges 0 .. n(n-1)/2
  // What it cost: classes on n-1 nodes extended, extensions free of cycles
  // through an arrow tested for validity, and of those the valid ones.
  std::int64_t classes = 0;
  std::int64_t candidates = 0;
  std::int64_t valid_extensions = 0;
};

// The most nodes counted so: 8 (the codes of 64 bits hold 8 nodes), 7
// without nauty (the classes on n-1 nodes need canonical forms).
int max_orbit_nodes();

// The sums of one part (1 <= n <= max_orbit_nodes(); `smaller` the classes on n-1 nodes in
// the order unlabelled_acyclic_graphs gives them). Throws
// std::overflow_error if a sum leaves 64 bits (not on 8 nodes).
// Time complexity: one validity test per extension free of cycles through
// an arrow of each class of the part, and the measures of the valid ones.
orbit_census count_by_orbits(int n, const walk_limits& limits,
                             const std::vector<canonical_code>& smaller, census_split split,
                             int threads);

// The same for the whole: the classes on n-1 nodes first, then every part.
orbit_census count_by_orbits(int n, const walk_limits& limits, int threads);

// Adds `b` into `a`; throws std::overflow_error if a sum leaves 64 bits.
void add_census(orbit_census& a, const orbit_census& b);
