// Refuses node counts whose matrices could never fit: zero-filled matrices
// are written at once, so the process would be killed while filling them
// instead of failing cleanly.
#pragma once

#include <cstdint>
#include <string>

// This machine's physical memory in bytes, 0 when unknown.
double physical_memory_bytes();

// A message when `engines` chains for n_vars nodes at once, each of
// `copies` engines (replica exchange; each with the reference engine beside
// it when `verify`), need more than `available` bytes (0: unknown, so no
// check); an empty string when the run fits.
std::string check_memory(std::int32_t n_vars, bool verify, double available,
                         unsigned engines = 1, unsigned copies = 1);
