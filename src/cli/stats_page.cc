// The help page of ombrel-stats.
#include <array>

#include "cli/pages.h"
#include "cli/walk_options.h"

namespace {

// Only --burn-in carries a range, from 0 to largest_count; the three FILE options leave that last
// member at its default. The size is written by hand: a fifth entry with the 4 kept does not
// compile, while a 5 with four entries compiles and adds an empty option at the end. The line
// breaks inside a description are part of its text, so rewording one means breaking its lines
// again by hand.
constexpr std::array<option_spec, 4> stats_option_specs = {{
    {"--burn-in", "K", "a number of samples",
     "drop the first K samples of every chain (default: the first\n"
     "half, since the walk starts from the empty graph, far from\n"
     "a typical one; none for independent samples, whose record\n"
     "says so); with two or more chains of a walk the output also\n"
     "suggests the shortest after which the chains agree",
     {0, largest_count}},
    {"--json", "FILE", "a file name", "write every figure to FILE as JSON"},
    {"--csv", "FILE", "a file name", "write the measures of every sample of every chain to FILE"},
    {"--plot", "FILE", "a file name",
     "draw the trace of edges, arrows and lines per chain (the\n"
     "burn-in shaded, the axis fitted to the samples after it)\n"
     "and their autocorrelation, and from five chains on a rank\n"
     "plot of each, to FILE, an SVG picture (with several runs:\n"
     "one file each, .n<n>.i<its> before .svg)"},
}};

// The order here is the order of the page, and std::to_array counts the entries, so a part can be
// added without touching a size. Designators must follow the order in which help_part declares its
// members. The three option parts share column 17; change them together or their descriptions no
// longer line up. The folded part uses walk_option_specs, the table read_walk_limits looks its
// bounds up in, so names and ranges cannot drift apart. The exit statuses are prose only: keep
// them in step with what stats_program returns.
constexpr auto parts = std::to_array<help_part>({
    {},
    {.kind = part_kind::text,
     .text = "Reads the traces (ombrel --trace) or, without them, the sample files of runs\n"
             "of ombrel, given as files or as folders holding them, and prints for every\n"
             "measure of the samples its mean, standard deviation, Monte Carlo standard\n"
             "error, bulk and tail effective sample size, rank-normalised split R-hat\n"
             "across chains and autocorrelation time in iterations; says plainly when the\n"
             "run is not good enough; and estimates the number of valid graphs on n nodes\n"
             "with 95% intervals (Wilson's, on the effective sample size, for the fractions\n"
             "of undirected graphs, directed graphs and DAG models: they hold with few or\n"
             "no hits). Files are grouped into runs by their names (nodes, iterations\n"
             "between samples, chain); the chains of several folders (the tasks of a job\n"
             "array, each its own seed) are distinct chains, and a file given twice counts\n"
             "once. The samples of ombrel --independent (its record Independent.n<n>.json\n"
             "beside them) keep every sample and are held to what as many independent\n"
             "draws of the same values show, instead of 100 effective draws per chain;\n"
             "independent runs of one n are one run whatever their spacings, each chain\n"
             "with its own.\n"
             "Without a record of the run, and without bounds or a weight given, no\n"
             "number of valid graphs is estimated."},
    {},
    {.kind = part_kind::heading, .text = "options:", .man_section = "OPTIONS"},
    {.kind = part_kind::options, .options = stats_option_specs, .column = 17},
    {.kind = part_kind::folded,
     .text = "the bounds and weight the run was made with, as given to\n"
             "ombrel (the trace does not record them): the samples are\n"
             "then not uniform over all valid graphs, so no number of\n"
             "valid graphs is estimated from them",
     .options = walk_option_specs,
     .column = 17},
    {.kind = part_kind::options, .options = standard_options, .column = 17, .in_usage = false},
    {},
    {.kind = part_kind::text,
     .text = "Options may stand anywhere among the arguments, each at most once; -- ends\n"
             "them."},
    {},
    {.kind = part_kind::text,
     .text = "exit status: 0 done, 1 a file could not be read or disagrees with its record\n"
             "(it is named and its chain skipped), a report could not be written, or no\n"
             "run was found, 2 bad command line, or an output named over a run's file"},
});

// PATH... promises one or more paths; stats_program enforces that itself, after the options are
// read.
constexpr program_page page{"ombrel-stats",
                            "summaries and convergence checks of the samples of ombrel runs",
                            "PATH...", parts};

}  // namespace

// The page is a constant with static storage, so the reference stays good for the whole run and
// can be used even during static initialisation. stats_program takes its accepted options, its
// help and its usage failures from this one object.
const program_page& stats_page() { return page; }
