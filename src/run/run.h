// The ombrel program: the command line, the console, the walk's engine for
// the whole run and the files it writes.
#pragma once

#include <iosfwd>

// The whole program; returns the exit status.
int run_ombrel(int argc, const char* const* argv, std::ostream& out,
               std::ostream& err);
