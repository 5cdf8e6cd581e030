// The options that bound the walk and weight its edges, read the same way
// by ombrel and ombrel-count.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "sampler/walk_rules.h"

inline constexpr std::array<option_spec, 4> walk_option_specs = {{
    {"--max-degree", "a number of neighbours"},
    {"--max-parents", "a number of parents"},
    {"--max-edges", "a number of edges"},
    {"--edge-weight", "a weight"},
}};

// The lines of the help text that explain them.
extern const std::string_view walk_options_help;

// Reads the options given into `limits`; returns the first problem ("" when
// there is none).
std::string read_walk_limits(const command_line& cl, walk_limits& limits);

// One console line per option in force ("Max degree: 4"), as given, and a
// note when the weight is so small that the walk cannot leave the
// undirected graphs.
void print_walk_limits(const command_line& cl, std::ostream& out);
