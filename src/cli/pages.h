// The help page of each program, with the table of its options: what its
// --help prints, what its man page says, and which options it accepts.
#pragma once

#include <array>

#include "cli/options.h"

const program_page& ombrel_page();
const program_page& count_page();
const program_page& stats_page();
const program_page& dot_page();
// ombrel --independent: a mode of ombrel with its own options, no man page
// of its own.
const program_page& independent_page();
// --independent N itself, which its usage line names outside the brackets.
const option_spec& independent_mode_option();

// ombrel --count: the estimate of the number of classes, a mode of ombrel
// like --independent.
const program_page& count_mode_page();
const option_spec& count_mode_option();

// All four, for the man pages.
std::array<const program_page*, 4> all_pages();
