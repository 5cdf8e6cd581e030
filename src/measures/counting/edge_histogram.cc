/*
 * Stores counts in one dense array that grows at either end as new edge numbers arrive; merging
 * and subtracting both go through the same single-bin add.
 */
#include "measures/counting/edge_histogram.h"

#include <algorithm>
#include <numeric>

void edge_histogram::add(std::int64_t edges, double times) {
  if (counts.empty()) {
    first = edges;
    counts.assign(1, 0.0);
  } else if (edges < first) {
    // Prepending zeros keeps the old bins in place: adding 3 when the first is 5 inserts two.
    counts.insert(counts.begin(), static_cast<std::size_t>(first - edges), 0.0);
    first = edges;
  } else if (edges >= end()) {
    counts.resize(static_cast<std::size_t>(edges - first + 1), 0.0);
  }
  counts[static_cast<std::size_t>(edges - first)] += times;
}

void edge_histogram::add(const edge_histogram& other) {
  for (std::size_t k = 0; k < other.counts.size(); ++k) {
    if (other.counts[k] != 0) add(other.first + static_cast<std::int64_t>(k), other.counts[k]);
  }
}

// Emptied bins remain as zeros and the range never shrinks, so a histogram with nothing left may
// still be non-empty by its array.
void edge_histogram::subtract(const edge_histogram& other) {
  for (std::size_t k = 0; k < other.counts.size(); ++k) {
    if (other.counts[k] != 0) add(other.first + static_cast<std::int64_t>(k), -other.counts[k]);
  }
}

double edge_histogram::at(std::int64_t edges) const {
  if (edges < first || edges >= end()) return 0;
  return counts[static_cast<std::size_t>(edges - first)];
}

double edge_histogram::total() const { return std::accumulate(counts.begin(), counts.end(), 0.0); }

void add_into(ladder_histograms& sum, const ladder_histograms& part) {
  if (sum.size() < part.size()) sum.resize(part.size());
  for (std::size_t c = 0; c < part.size(); ++c) sum[c].add(part[c]);
}
