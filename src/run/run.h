// A run of ombrel (n_vars n_its n_samples path): the command line, the
// console, the walk's engine for the whole run and the files it writes.
// The program itself, which also serves --independent, is ombrel_program
// (independent/independent_command.h).
#pragma once

#include <iosfwd>

// The whole run; returns the exit status.
int run_ombrel(int argc, const char* const* argv, std::ostream& out,
               std::ostream& err);
