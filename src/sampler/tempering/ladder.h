// The ladder of edge weights of replica exchange: 1 = W_0 > W_1 > ... >
// W_{R-1}, one copy of the walk at each. The weight-1 copy is the walk whose
// samples are written; the lower ones hold sparse graphs, which fall apart
// and re-form quickly, and hand them up the ladder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The lowest weight when none is given: the walk leaves its traps only when
// the lowest copy is sparse enough to break up a dense part of lines, which
// measured runs needed below about 2/n; 0.05 served up to 30 nodes, and
// 1/n keeps the same margin (half of 2/n at 20 nodes) beyond 20.
inline constexpr double default_min_weight_cap = 0.05;
double default_min_weight(int n);

// Iterations of every copy between rounds of exchanges when none is given.
inline constexpr std::int64_t default_swap_every = 1000;

// The number of copies when none is given: 1 + n ln(1/w_min) / 4, rounded
// up, which kept neighbouring copies exchanging about a quarter of the time
// in measured runs up to 30 nodes. At least 2.
int default_copies(int n, double w_min);

// `copies` weights from 1 down to w_min, evenly spaced in log(W): W_k =
// w_min^(k / (copies - 1)). W_0 is exactly 1 and the last exactly w_min.
// `copies` >= 2, 0 < w_min < 1.
std::vector<double> geometric_ladder(double w_min, int copies);


// The ladder a run uses, and how often its copies exchange.
struct replica_ladder {
  std::vector<double> weights;    // empty: the plain walk, no copies
  std::int64_t swap_every = default_swap_every;  // iterations of every copy between rounds
  bool on() const { return !weights.empty(); }
};
