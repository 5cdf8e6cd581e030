/*
 * Both readers check the spelling first, let std::from_chars convert, and then require that it
 * used up the whole text.
 */
#include "formats/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

bool parse_integer(std::string_view text, std::int64_t lo, std::int64_t hi,
                   std::int64_t& value) {
  // from_chars alone would take "-0" and leading zeros, and stop at the
  // first stray character.
  const std::string_view digits = text.substr(text.starts_with('-') ? 1 : 0);
  // "0" passes, as the text is one character long; "-0", "007" and "-05" begin with a zero in a
  // longer text and fail.
  if (digits.empty() || (digits[0] == '0' && text.size() > 1)) return false;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || v < lo || v > hi) {
    return false;
  }
  value = v;
  return true;
}

bool parse_decimal(std::string_view text, double& value) {
  std::size_t points = 0;
  std::size_t digits = 0;
  for (const char c : text) {
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  // Refuses "", "." and "1.2.3", while "5." and ".5" go on to the conversion.
  if (digits == 0 || points > 1) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}
