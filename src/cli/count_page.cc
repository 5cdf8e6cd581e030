// The help page of ombrel-count.
#include <array>

#include "cli/pages.h"
#include "cli/walk_options.h"

namespace {

// The command line is read against accepted_options(count_page()), so this table serves the parser
// as well as the help. An empty value name marks a plain switch, and the man page then prints the
// name alone. Help lines that start with a space are kept line for line in the man page while the
// others are filled into paragraphs, hence the indented table under --stats. Its figures can be
// checked by hand: of the 11 graphs for N = 3, three have two arrows and eight have none, so the
// mean is 6/11 and the variance 12/11 - 36/121 = 96/121.
constexpr std::array<option_spec, 3> count_option_specs = {{
    {"--list", "FILE", "a file name",
     "write each valid graph free of cycles through an arrow (and\n"
     "within the bounds) to FILE, one line of N*N digits (the\n"
     "matrix row by row)"},
    {"--stats", "", "",
     "then print, over the valid graphs free of cycles through an\n"
     "arrow (and within the bounds; with --edge-weight W, each\n"
     "weighing W^(edges), the walk's target, named on a line\n"
     "before the table), the mean and the population variance of\n"
     "each measure of the trace file, as exact fractions p/q in\n"
     "lowest terms and to 12 significant digits, then how many of\n"
     "the graphs are undirected and how many are models of a\n"
     "directed acyclic graph; for N = 3:\n"
     "  measure mean variance mean_decimal variance_decimal\n"
     "  arrows 6/11 96/121 0.545454545455 0.793388429752\n"
     "  ... (one line per measure, in the trace file's order)\n"
     "  undirected graphs: 8\n"
     "  dag models: 11\n"
     "(the numbers of graphs, not weighted)"},
    {"--threads", "T", "a number of threads", "count on T threads (default: one per core)",
     {1, 1024}},
}};

// man_page walks the parts in this order, so moving one here moves it there too. The limit of 5
// nodes for the valid assignments repeats max_all_assignments_nodes in count_program.cc, and
// status 1 is what count_listed returns when write_list fails: change the text together with that
// code.
constexpr auto parts = std::to_array<help_part>({
    {},
    {.kind = part_kind::text,
     .text = "Enumerates every assignment of nothing, an arrow either way or a line to each\n"
             "pair of N nodes (N from 1 to 6; 7 and 8 by isomorphism classes, below) and\n"
             "prints, one figure per line:\n"
             "  all assignments\n"
             "  valid assignments (counted for N up to 5; above, only graphs free of\n"
             "                     cycles through an arrow are enumerated)\n"
             "  valid and free of cycles through an arrow\n"
             "  within the bounds (only with a bound): of those, the graphs that keep\n"
             "                     --max-degree, --max-parents and --max-edges\n"
             "  reachable from the empty graph by the walk's moves through valid graphs\n"
             "                     (with bounds, through graphs within them)\n"
             "When the walk under these options does not reach every graph within the\n"
             "bounds, a note says so and prints one of the graphs it misses, with the\n"
             "fewest edges: the walk's samples then stand for the reachable graphs only."},
    {},
    {.kind = part_kind::text,
     .text = "On 7 and 8 nodes the graphs are counted up to isomorphism: one graph of each\n"
             "class of graphs free of cycles through an arrow on N-1 nodes, each of its\n"
             "extensions by a node standing for all its relabellings (8 nodes need nauty,\n"
             "found when ombrel was built). The figures and --stats are the same; the walk's\n"
             "reach is not searched (said on its line) and --list is refused."},
    {},
    {.kind = part_kind::heading, .text = "options:", .man_section = "OPTIONS"},
    {.kind = part_kind::options, .options = count_option_specs, .column = 16},
    {.kind = part_kind::folded,
     .text = "the walk's bounds and weight, as for ombrel",
     .options = walk_option_specs,
     .column = 16},
    {.kind = part_kind::options, .options = standard_options, .column = 16, .in_usage = false},
    {},
    {.kind = part_kind::text,
     .text = "Options may stand anywhere among the arguments, each at most once; -- ends\n"
             "them."},
    {},
    {.kind = part_kind::text,
     .text = "exit status: 0 done, 1 the list file could not be written, 2 bad command line"},
});

// man_page cuts as many characters off the usage line as the program name has, to set the name in
// bold, so the usage must start with exactly this name. The summary follows the dash in its NAME
// section.
constexpr program_page page{"ombrel-count",
                            "exact counts of the graphs on a few nodes, to check the walk against",
                            "N", parts};

}  // namespace

// The reference holds for the whole run, since page and the tables behind it are constants with
// static storage.
const program_page& count_page() { return page; }
