/*
 * Formats the counts of neighbouring slots as comma-separated text, one row per pair.
 */
#include "formats/exchange_file.h"

#include <array>
#include <charconv>

std::string fixed_decimal(double v) {
  // The shortest fixed form of a double stays below 330 characters, so the conversion cannot run
  // out of room.
  std::array<char, 400> text{};
  const auto r = std::to_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  return {text.data(), r.ptr};
}

std::string exchange_text(const std::vector<double>& weights,
                          const std::vector<std::int64_t>& tried,
                          const std::vector<std::int64_t>& swapped) {
  std::string text = "pair,weight,lower_weight,proposed,accepted,rate\n";
  // Written as i + 1 because size() - 1 would wrap on an empty ladder; three weights give two
  // rows.
  for (std::size_t i = 0; i + 1 < weights.size(); ++i) {
    text += std::to_string(i) + ',' + fixed_decimal(weights[i]) + ',' +
            fixed_decimal(weights[i + 1]) + ',' + std::to_string(tried[i]) + ',' +
            std::to_string(swapped[i]) + ',';
    text += tried[i] > 0 ? fixed_decimal(static_cast<double>(swapped[i]) /
                                         static_cast<double>(tried[i]))
                         : std::string("nan");
    text += '\n';
  }
  return text;
}
