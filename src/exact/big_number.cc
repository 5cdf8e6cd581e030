/*
 * Schoolbook arithmetic on 32-bit limbs, with 64-bit intermediates to hold carries and borrows.
 * Zero is the empty vector, and compare() and equality rest on there being no leading zero limb,
 * so operations that can leave one end in trim(). Division is built from doubling, comparing and
 * subtracting; to_string() and gcd() repeat it, and fraction_text() reduces by the gcd.
 */
#include "exact/big_number.h"

#include <algorithm>
#include <sstream>

big_number::big_number(std::uint64_t v) {
  while (v != 0) {
    limbs_.push_back(static_cast<std::uint32_t>(v));
    v >>= 32;
  }
}

void big_number::trim() {
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

// Takes the digits from the left: "407" passes through 4, 40 and 407. A bad character leaves `out`
// with the digits before it.
bool big_number::from_decimal(std::string_view digits, big_number& out) {
  if (digits.empty()) return false;
  out = big_number{};
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    out = out * big_number(10) + big_number(static_cast<std::uint64_t>(c - '0'));
  }
  return true;
}

big_number operator+(const big_number& a, const big_number& b) {
  big_number r;
  const std::size_t size = std::max(a.limbs_.size(), b.limbs_.size());
  std::uint64_t carry = 0;
  for (std::size_t k = 0; k < size; ++k) {
    const std::uint64_t s = carry + (k < a.limbs_.size() ? a.limbs_[k] : 0U) +
                            (k < b.limbs_.size() ? b.limbs_[k] : 0U);
    r.limbs_.push_back(static_cast<std::uint32_t>(s));
    carry = s >> 32;
  }
  // No trim is needed: a top limb that wraps to 0 leaves a carry, which becomes the new top limb.
  if (carry != 0) r.limbs_.push_back(static_cast<std::uint32_t>(carry));
  return r;
}

// With a >= b no borrow is left after the top limb. 2^32 - 1 borrows in the low limb, giving
// 4294967295, and empties the high one, which trim() drops.
big_number operator-(const big_number& a, const big_number& b) {
  big_number r;
  std::int64_t borrow = 0;
  for (std::size_t k = 0; k < a.limbs_.size(); ++k) {
    std::int64_t d = static_cast<std::int64_t>(a.limbs_[k]) - borrow -
                     (k < b.limbs_.size() ? static_cast<std::int64_t>(b.limbs_[k]) : 0);
    borrow = d < 0 ? 1 : 0;
    if (d < 0) d += std::int64_t{1} << 32;
    r.limbs_.push_back(static_cast<std::uint32_t>(d));
  }
  r.trim();
  return r;
}

big_number operator*(const big_number& a, const big_number& b) {
  big_number r;
  if (a.is_zero() || b.is_zero()) return r;
  r.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
  for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
      // Cannot overflow: (2^32 - 1)^2 + 2 (2^32 - 1) is exactly 2^64 - 1.
      const std::uint64_t t = static_cast<std::uint64_t>(a.limbs_[i]) * b.limbs_[j] +
                              r.limbs_[i + j] + carry;
      r.limbs_[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    // Earlier rows stopped one limb short of this one, so it is still 0 and can be assigned.
    r.limbs_[i + b.limbs_.size()] = static_cast<std::uint32_t>(carry);
  }
  r.trim();
  return r;
}

int compare(const big_number& a, const big_number& b) {
  if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
  for (std::size_t k = a.limbs_.size(); k-- > 0;) {
    if (a.limbs_[k] != b.limbs_[k]) return a.limbs_[k] < b.limbs_[k] ? -1 : 1;
  }
  return 0;
}

void divide(const big_number& a, const big_number& b, big_number& quotient,
            big_number& remainder) {
  // Bit by bit, from the top: the numbers here have a few hundred bits.
  quotient = big_number{};
  // Both outputs are cleared before a and b are read, so neither may be the same object as a or b.
  remainder = big_number{};
  quotient.limbs_.assign(a.limbs_.size(), 0);
  for (std::size_t bit = a.limbs_.size() * 32; bit-- > 0;) {
    remainder = remainder + remainder;
    if (((a.limbs_[bit / 32] >> (bit % 32)) & 1U) != 0) remainder = remainder + big_number(1);
    // The remainder was below b before doubling, so it is now below 2b and one subtraction is
    // enough. 7 / 2 gives remainders 1, 1, 1 and quotient bits 0, 1, 1.
    if (compare(remainder, b) >= 0) {
      remainder = remainder - b;
      quotient.limbs_[bit / 32] |= 1U << (bit % 32);
    }
  }
  quotient.trim();
}

std::string big_number::to_string() const {
  if (is_zero()) return "0";
  std::string digits;
  big_number rest = *this;
  const big_number ten_to_nine(1000000000);
  while (!rest.is_zero()) {
    big_number q;
    big_number r;
    divide(rest, ten_to_nine, q, r);
    std::string chunk = std::to_string(r.is_zero() ? 0U : r.limbs_[0]);
    // Inner chunks need their zeros: 5000000007 splits into 5 and 7, written "5" and "000000007".
    if (!q.is_zero()) chunk.insert(0, 9 - chunk.size(), '0');
    digits.insert(0, chunk);
    rest = q;
  }
  return digits;
}

long double big_number::to_long_double() const {
  long double v = 0;
  for (std::size_t k = limbs_.size(); k-- > 0;) v = v * 4294967296.0L + limbs_[k];
  return v;
}

// Euclid's algorithm; when a < b the first round merely swaps them. A zero num in fraction_text()
// gives d = den, hence "0/1".
big_number gcd(big_number a, big_number b) {
  while (!b.is_zero()) {
    big_number q;
    big_number r;
    divide(a, b, q, r);
    a = b;
    b = r;
  }
  return a;
}

std::string fraction_text(const big_number& num, const big_number& den) {
  const big_number d = gcd(num, den);
  big_number p;
  big_number q;
  big_number unused;
  divide(num, d, p, unused);
  divide(den, d, q, unused);
  return p.to_string() + "/" + q.to_string();
}

std::string decimal_text(const big_number& num, const big_number& den) {
  std::ostringstream out;
  out.precision(12);
  out << static_cast<double>(num.to_long_double() / den.to_long_double());
  return out.str();
}
