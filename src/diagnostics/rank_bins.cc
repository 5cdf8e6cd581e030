#include "diagnostics/rank_bins.h"

#include <algorithm>
#include <cmath>
#include <utility>

rank_bins bin_ranks(const std::vector<std::vector<double>>& chains, std::size_t bins) {
  bins = std::max<std::size_t>(bins, 1);
  rank_bins out;
  out.counts.assign(chains.size(), std::vector<double>(bins, 0));
  out.mean.assign(bins, 0);
  // (value, chain), sorted by value: equal values form one run of ranks.
  std::vector<std::pair<double, std::size_t>> pooled;
  for (std::size_t c = 0; c < chains.size(); ++c) {
    for (const double v : chains[c]) {
      if (std::isfinite(v)) pooled.emplace_back(v, c);
    }
  }
  std::sort(pooled.begin(), pooled.end());
  const auto n = static_cast<double>(pooled.size());
  const double width = n / static_cast<double>(bins);  // ranks per bin
  std::vector<double> in_run(chains.size(), 0);
  for (std::size_t i = 0; i < pooled.size();) {
    std::size_t j = i;
    while (j < pooled.size() && pooled[j].first == pooled[i].first) ++j;
    // The tied draws hold the ranks i+1..j together: each is spread evenly
    // over [i, j), so no chain takes the low ranks of a tie.
    for (std::size_t k = i; k < j; ++k) in_run[pooled[k].second] += 1;
    const double lo = static_cast<double>(i), hi = static_cast<double>(j);
    for (auto b = static_cast<std::size_t>(lo / width); b < bins; ++b) {
      const double from = std::max(lo, static_cast<double>(b) * width);
      const double to = std::min(hi, static_cast<double>(b + 1) * width);
      if (to <= from) break;
      const double share = (to - from) / (hi - lo);
      for (std::size_t c = 0; c < chains.size(); ++c) out.counts[c][b] += share * in_run[c];
    }
    for (std::size_t k = i; k < j; ++k) in_run[pooled[k].second] = 0;
    i = j;
  }
  if (!chains.empty()) {
    for (std::size_t b = 0; b < bins; ++b) {
      for (const auto& c : out.counts) out.mean[b] += c[b];
      out.mean[b] /= static_cast<double>(chains.size());
    }
  }
  return out;
}
