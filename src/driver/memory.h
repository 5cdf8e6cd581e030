#pragma once

#include <cstdint>
#include <string>

// Refuses node counts whose matrices could never fit into this machine's
// memory: zero-filled matrices are written at once, so the process would be
// killed while filling them instead of failing cleanly. Returns a message,
// or an empty string when the run fits.
std::string check_memory(std::int32_t n_vars, bool verify);
