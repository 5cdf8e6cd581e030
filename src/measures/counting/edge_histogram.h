// How often each number of edges was seen: the whole of what the count needs
// from a copy's samples, since the target at weight W, W^(edges), depends
// on nothing else. A histogram keeps only the range of edges it has seen,
// which at one weight is narrow even on many nodes.
#pragma once

#include <cstdint>
#include <vector>

struct edge_histogram {
  std::int64_t first = 0;      // the number of edges counts[0] stands for
  std::vector<double> counts;  // samples with first, first + 1, ... edges

  void add(std::int64_t edges, double times = 1);
  void add(const edge_histogram& other);
  // Takes `other` (part of this one) out again.
  void subtract(const edge_histogram& other);
  double at(std::int64_t edges) const;
  std::int64_t end() const { return first + static_cast<std::int64_t>(counts.size()); }
  double total() const;
  bool empty() const { return counts.empty(); }
};

// The samples of every copy of a ladder over one stretch of a chain: one
// histogram per weight, in the ladder's order.
using ladder_histograms = std::vector<edge_histogram>;

void add_into(ladder_histograms& sum, const ladder_histograms& part);
