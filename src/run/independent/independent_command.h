// ombrel --independent N n_vars path: the command line of a run of N
// independent samples (run/independent/independent.h), its help and its messages.
#pragma once

#include <iosfwd>

// Whether the command line asks for independent samples: --independent
// among the options (before any "--").
bool asks_for_independent(int argc, const char* const* argv);

// Reads the command line, runs it and returns the exit status.
int run_independent_command(int argc, const char* const* argv, std::ostream& out,
                            std::ostream& err);

// The ombrel program, wherever it runs (its main, the Python module): the
// independent mode when the command line asks for it, else a run
// (run/run.h).
int ombrel_program(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
