#include <cerrno>
#include <cstdlib>

#include "driver.h"

bool parse_integer(const char* text, std::int64_t lo, std::int64_t hi,
                   std::int64_t& value) {
  // strtoll alone accepts leading blanks and stops at the first stray
  // character; only a plain decimal number is taken here.
  const char* p = text;
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  for (const char* q = p; *q != '\0'; ++q) {
    if (*q < '0' || *q > '9') return false;
  }
  errno = 0;
  const long long v = std::strtoll(text, nullptr, 10);
  if (errno == ERANGE || v < lo || v > hi) return false;
  value = v;
  return true;
}
