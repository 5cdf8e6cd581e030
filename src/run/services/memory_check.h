// Refuses node counts whose matrices could never fit: zero-filled matrices
// are written at once, so the process would be killed while filling them
// instead of failing cleanly.
#pragma once

#include <cstdint>
#include <string>

#include "run/services/memory_limits.h"

// A number of bytes as a message gives it: "240 kB", "6.2 MB", "565 MB".
std::string size_text(double bytes);

// A message when `engines` chains for n_vars nodes at once, each of
// `copies` engines (replica exchange; each with the reference engine beside
// it when `verify`), need more than `limit` allows (bytes 0: unknown, so no
// check), naming what sets the limit; an empty string when the run fits.
std::string check_memory(std::int32_t n_vars, bool verify, const memory_limit& limit,
                         unsigned engines = 1, unsigned copies = 1);

// The same with `available` bytes on this machine.
std::string check_memory(std::int32_t n_vars, bool verify, double available,
                         unsigned engines = 1, unsigned copies = 1);
