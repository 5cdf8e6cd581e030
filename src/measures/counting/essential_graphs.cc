/*
 * Looks up exact counts kept as decimal text, because the larger ones exceed 64-bit integers, and
 * converts them to floating point only for the logarithm.
 */
#include "measures/counting/essential_graphs.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr std::array<std::string_view, max_essential_graph_nodes> counts = {
    "1",
    "2",
    "11",
    "185",
    "8782",
    "1067825",
    "312510571",
    "212133402500",
    "326266056291213",
    "1118902054495975181",
    "8455790399687227104576",
    "139537050182278289405732939",
    "4991058955493997577840793161279"};

}  // namespace

std::string_view essential_graphs_text(int n) {
  if (n < 1 || n > max_essential_graph_nodes) return {};
  return counts[static_cast<std::size_t>(n - 1)];
}

double log_essential_graphs(int n) {
  const std::string_view t = essential_graphs_text(n);
  if (t.empty()) return NAN;
  // The copy into a string supplies the terminating null that the conversion needs and a view does
  // not promise.
  return static_cast<double>(std::log(std::strtold(std::string(t).c_str(), nullptr)));
}
