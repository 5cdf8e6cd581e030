/*
 * Builds the falling list of weights for tempering, either computed from a node count or read from
 * comma-separated text. In both, the first weight is exactly 1.
 */
#include "tempering/ladder.h"

#include <algorithm>
#include <charconv>
#include <cmath>

double default_min_weight(int n) { return std::min(0.05, 1.0 / std::max(n, 1)); }

// Grows with n and ln(1/w_min): n = 20 and 0.05 give 15.98, so 16. The 1e-9 keeps rounding error
// from adding a copy.
int default_copies(int n, double w_min) {
  const double copies = 1.0 + 0.25 * static_cast<double>(n) * std::log(1.0 / w_min);
  return std::max(2, static_cast<int>(std::ceil(copies - 1e-9)));
}

// Equal ratios between neighbours: 0.01 over 3 copies gives 1, 0.1, 0.01. Needs copies >= 2, as
// the step divides by copies - 1.
std::vector<double> geometric_ladder(double w_min, int copies) {
  std::vector<double> w(static_cast<std::size_t>(copies));
  const double step = std::log(w_min) / static_cast<double>(copies - 1);
  for (int k = 0; k < copies; ++k) w[static_cast<std::size_t>(k)] = std::exp(step * k);
  // exp(log(w_min)) can miss w_min by rounding, so both ends are set exactly.
  w.front() = 1.0;
  w.back() = w_min;
  return w;
}

namespace {

// Digits with at most one point among them, as --edge-weight reads them.
bool parse_decimal(std::string_view text, double& w) {
  std::size_t points = 0;
  std::size_t digits = 0;
  // from_chars alone would also take "-1", "1e-3" or "inf".
  for (const char c : text) {
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  if (digits == 0 || points > 1) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), w);
  return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(w);
}

}  // namespace

// Returns "" on success, else the message; `weights` then keeps the items accepted before the
// failure.
std::string parse_ladder(std::string_view text, std::vector<double>& weights) {
  weights.clear();
  for (std::size_t at = 0;;) {
    // Without a further comma, npos becomes the text's end. A trailing comma leaves an empty item,
    // which is refused.
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string_view item = text.substr(at, comma - at);
    double w = 0;
    std::string quoted = "'";
    quoted.append(item);
    quoted += '\'';
    if (!parse_decimal(item, w)) return quoted + " is not a decimal number such as 0.5";
    if (weights.empty() && w != 1.0) return "the first weight must be 1, the walk sampled";
    if (!weights.empty() && !(w < weights.back() && w > 0)) {
      return "each weight must be below the one before it and above 0 (" + quoted + " is not)";
    }
    weights.push_back(w);
    if (comma == text.size()) break;
    at = comma + 1;
  }
  if (weights.size() < 2) return "a ladder needs at least two weights";
  return "";
}
