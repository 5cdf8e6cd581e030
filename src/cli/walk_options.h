// The options that bound the walk and weight its edges, read the same way
// by ombrel and ombrel-count.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "sampler/walk_rules.h"

inline constexpr std::array<option_spec, 4> walk_option_specs = {{
    {"--max-degree", "a number of neighbours"},
    {"--max-parents", "a number of parents"},
    {"--max-edges", "a number of edges"},
    {"--edge-weight", "a weight"},
}};

// A program's own options followed by the walk's.
template <std::size_t N>
constexpr std::array<option_spec, N + walk_option_specs.size()> with_walk_options(
    const std::array<option_spec, N>& own) {
  std::array<option_spec, N + walk_option_specs.size()> all{};
  std::copy(own.begin(), own.end(), all.begin());
  std::copy(walk_option_specs.begin(), walk_option_specs.end(), all.begin() + N);
  return all;
}

// The lines of the help text that explain them.
extern const std::string_view walk_options_help;

// Reads the options given into `limits`; returns the first problem ("" when
// there is none).
std::string read_walk_limits(const command_line& cl, walk_limits& limits);

// One console line per option in force ("Max degree: 4"), as given, and a
// note when the weight is so small that the walk cannot leave the
// undirected graphs.
void print_walk_limits(const command_line& cl, std::ostream& out);
