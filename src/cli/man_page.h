// A program's man page, written in the man macros of roff from the same
// page and option table as its --help, so that the two say the same.
#pragma once

#include <string>

#include "cli/options.h"

// The whole man page: NAME, SYNOPSIS, then the help's parts in their order
// (its headings as sections), and SEE ALSO for the other programs.
std::string man_page(const program_page& page);
