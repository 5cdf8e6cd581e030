// Non-negative integers of any size and fractions of them, for the exact
// weighted means of ombrel-count --stats: with W = p/q a graph of e edges
// weighs p^e q^(E - e), which outgrows 64 bits within a few nodes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class big_number {
 public:
  big_number() = default;
  big_number(std::uint64_t v);  // NOLINT(google-explicit-constructor): a number is a number
  // Reads decimal digits; false when there are none or others.
  static bool from_decimal(std::string_view digits, big_number& out);

  bool is_zero() const { return limbs_.empty(); }
  std::string to_string() const;
  long double to_long_double() const;

  friend big_number operator+(const big_number& a, const big_number& b);
  friend big_number operator-(const big_number& a, const big_number& b);  // a >= b
  friend big_number operator*(const big_number& a, const big_number& b);
  // Quotient and remainder; b is not zero.
  friend void divide(const big_number& a, const big_number& b, big_number& quotient,
                     big_number& remainder);
  friend int compare(const big_number& a, const big_number& b);
  friend bool operator==(const big_number& a, const big_number& b) = default;

 private:
  void trim();
  std::vector<std::uint32_t> limbs_;  // lowest first, no leading zero limb
};

big_number gcd(big_number a, big_number b);

// num / den in lowest terms, as "p/q".
std::string fraction_text(const big_number& num, const big_number& den);
// num / den to 12 significant digits.
std::string decimal_text(const big_number& num, const big_number& den);
