// The options that bound the walk and weight its edges, read the same way
// by ombrel and ombrel-count.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/options.h"
#include "sampler/walk_rules.h"

inline constexpr std::array<option_spec, 4> walk_option_specs = {{
    {"--max-degree", "D", "a number of neighbours",
     "no node has more than D neighbours (arrows in and out,\n"
     "and lines); D from 0 up",
     {0, largest_count}},
    {"--max-parents", "P", "a number of parents",
     "no node has more than P arrows into it; P from 0 up", {0, largest_count}},
    {"--max-edges", "M", "a number of edges", "no graph has more than M edges; M from 0 up",
     {0, largest_count}},
    {"--edge-weight", "W", "a weight",
     "a decimal number > 0: the target is proportional to\n"
     "W^(edges), so W < 1 favours sparse graphs; graphs with\n"
     "the same number of edges stay equally likely"},
}};

// Reads the options given into `limits`; returns the first problem ("" when
// there is none).
std::string read_walk_limits(const command_line& cl, walk_limits& limits);

// One console line per option in force ("Max degree: 4"), as given, and a
// note when the weight is so small that the walk cannot leave the
// undirected graphs.
void print_walk_limits(const command_line& cl, std::ostream& out);
