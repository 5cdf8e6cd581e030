// A run of ombrel (n_vars n_its n_samples path): its command line, read by
// ombrel's front (cli/ombrel_front.h), then the steps from the console's
// first lines through the lock and the resume plan to the walk and the
// record it writes.
// The program itself, which also serves --independent, is ombrel_program
// (run/independent/independent_command.h).
#pragma once

#include <iosfwd>

// The whole run; returns the exit status.
int run_ombrel(int argc, const char* const* argv, std::ostream& out,
               std::ostream& err);
