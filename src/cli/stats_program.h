// ombrel-stats behind its main and behind the Python package's report on
// files: the command line read through its front, then the report on every
// run found.
#pragma once

#include <iosfwd>

#include "stats/report.h"

// ombrel-stats on its command line (argv[0] the program's name): the help or
// the reports to `out`, the problems and the usage to `err`; its exit status
// (2 for a usage problem), and in `r` what the report found (left as it was
// where none was made).
int stats_program(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                  report_outcome& r);
