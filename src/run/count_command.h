// ombrel --count n_vars path: the command line of a count (run/count_run.h),
// its help and its messages.
#pragma once

#include <iosfwd>

// Whether the command line asks for a count: --count among the options
// (before any "--").
bool asks_for_count(int argc, const char* const* argv);

// Reads the command line, runs it and returns the exit status.
int run_count_command(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
