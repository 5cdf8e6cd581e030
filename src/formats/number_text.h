// Numbers as the command line and the run's own files write them: plain
// decimal text, read strictly, so that a stray character is an error and
// never a silently different value.
#pragma once

#include <cstdint>
#include <string_view>

// Reads a number written as itself in decimal: digits without leading
// zeros, a minus sign only before a non-zero number, nothing else; true
// when it lies in [lo, hi].
bool parse_integer(std::string_view text, std::int64_t lo, std::int64_t hi,
                   std::int64_t& value);

// Reads a decimal number written with digits and at most one point among
// them ("0.5", "2", ".25"), nothing else: no sign, exponent or blank; true
// when it is finite.
bool parse_decimal(std::string_view text, double& value);
