#include "sampler/twister.h"

#include <charconv>
#include <sstream>
#include <string>

namespace {

std::uint32_t twist(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  const std::uint32_t y = (a & 0x80000000U) | (b & 0x7fffffffU);
  return c ^ (y >> 1U) ^ ((y & 1U) != 0 ? 0x9908b0dfU : 0U);
}

}  // namespace

// The standard library of GCC writes the 624 words as it holds them and
// then the index of the next one; others write the words in another order
// and no index, and are left to the generator itself.
bool twister::take(const std::mt19937& g) {
#if defined(__GLIBCXX__)
  std::ostringstream out;
  out << g;
  const std::string text = out.str();
  const char* p = text.data();
  const char* const end = p + text.size();
  std::array<std::uint32_t, size> x{};
  for (std::uint32_t& v : x) {
    while (p < end && *p == ' ') ++p;
    const auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
  }
  while (p < end && *p == ' ') ++p;
  std::size_t at = 0;
  const auto r = std::from_chars(p, end, at);
  if (r.ec != std::errc() || r.ptr != end || at > size) return false;
  x_ = x;
  at_ = at;
  return true;
#else
  (void)g;
  return false;
#endif
}

void twister::give(std::mt19937& g) const {
  std::string text;
  text.reserve(11 * (size + 1));
  std::array<char, 16> buffer{};
  const auto put = [&](std::size_t v) {
    const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
    text.append(buffer.data(), r.ptr);
  };
  for (const std::uint32_t v : x_) {
    put(v);
    text.push_back(' ');
  }
  put(at_);
  std::istringstream in(text);
  in >> g;
}

// Each word from itself, the next and the one 397 on: the first 227 read
// only words not yet refilled, the rest words refilled 227 before, so each
// loop has no dependence shorter than its vector.
void twister::refill() {
  constexpr std::size_t first = size - shift;
  for (std::size_t i = 0; i < first; ++i) x_[i] = twist(x_[i], x_[i + 1], x_[i + shift]);
  for (std::size_t i = first; i < size - 1; ++i) x_[i] = twist(x_[i], x_[i + 1], x_[i - first]);
  x_[size - 1] = twist(x_[size - 1], x_[0], x_[shift - 1]);
  at_ = 0;
}
