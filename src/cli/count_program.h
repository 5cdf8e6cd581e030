// ombrel-count behind its main: the command line read through its front,
// then the exact counts on a few nodes written to the standard output.
#pragma once

// Its exit status: 0, 1 when a file cannot be written, 2 for a usage
// problem. A count too large for the memory throws std::bad_alloc.
int count_program(int argc, const char* const* argv);
