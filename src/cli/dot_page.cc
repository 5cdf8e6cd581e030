// The help page of ombrel-dot.
#include <array>

#include "cli/pages.h"

namespace {

// The default of 1 named in the help is set in dot_program, where s starts at 1, so the two must
// change together. dot_program refuses the option unless FILE ends in .d6.
constexpr std::array<option_spec, 1> dot_option_specs = {{
    {"--sample", "S", "a sample number",
     "with a digraph6 file (ombrel --samples digraph6): draw its\n"
     "sample S, line S of the file (default 1)", {1, largest_count}},
}};

// Status 1 also covers a file that reads well but holds a graph check_walkable refuses. The
// example command is indented so that the man page keeps it on a line of its own.
constexpr auto parts = std::to_array<help_part>({
    {},
    {.kind = part_kind::text,
     .text = "Prints the sample file FILE (a header of labels, then one row of 0/1 per\n"
             "node) as a Graphviz digraph on standard output: every node, named by its\n"
             "label; each component of lines of two nodes or more as a shaded cluster\n"
             "holding its lines, each once as \"a\" -> \"b\" [dir=none], thick and blue; each\n"
             "arrow as \"a\" -> \"b\", thin and dark with its head; and a legend.\n"
             "Draw it with, for example:\n"
             "  ombrel-dot out/Vorn.n5.it1000.sample3.rNet | dot -Tsvg > sample3.svg"},
    {},
    {.kind = part_kind::heading, .text = "options:", .man_section = "OPTIONS"},
    {.kind = part_kind::options, .options = dot_option_specs, .column = 16},
    {.kind = part_kind::options, .options = standard_options, .column = 16, .in_usage = false},
    {},
    {.kind = part_kind::text, .text = "-- ends the options."},
    {},
    {.kind = part_kind::text,
     .text = "exit status: 0 done, 1 the file could not be read or is not a sample file\n"
             "(or the output could not be written), 2 bad command line"},
});

// FILE stands for exactly one argument: dot_program answers none, or two, with a usage failure.
constexpr program_page page{"ombrel-dot", "print a sample file as a Graphviz graph", "FILE",
                            parts};

}  // namespace

const program_page& dot_page() { return page; }
