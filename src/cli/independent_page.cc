// The help page of ombrel --independent, the mode that draws N samples worth
// about one independent draw each.
#include <array>

#include "cli/pages.h"
#include "cli/replica_options.h"
#include "cli/walk_options.h"

namespace {

// Named by the mode's usage line itself, so listed apart from the others.
constexpr std::array<option_spec, 1> mode_option = {{
    {"--independent", "N", "a number of samples", "the number of samples, 1 to 2147483647",
     {1, largest_count}},
}};

// The pair that closes an entry holds its least and largest value, so the "2 to 4096" in the help
// of --chains has to follow {2, most_chains}. The least is 2 because the warm-up compares chains
// with each other. Zero is a usable seed, so that range alone starts at 0. The size 8 is written
// by hand: a ninth entry would not compile, but removing one without lowering the size would leave
// an empty option at the end.
constexpr std::array<option_spec, 8> independent_option_specs = {{
    {"--seed", "S", "a value",
     "seed of the random streams, 0 to 4294967295; without it a\n"
     "fresh seed is drawn; either way it is printed as \"Seed: S\"",
     {0, largest_seed}},
    {"--chains", "K", "a number of chains", "chains, 2 to 4096 (default 4)", {2, most_chains}},
    {"--threads", "T", "a number of threads",
     "threads at the most (default: one per hardware thread)", {1, most_chains}},
    {"--max-iterations", "M", "a number of iterations",
     "stop once a chain has walked M iterations (warm-up\n"
     "and samples), or at once when the samples would need more",
     {1, std::numeric_limits<std::int64_t>::max()}},
    {"--max-seconds", "T", "a number of seconds",
     "stop after T seconds (of this run, when resumed)"},
    {"--samples", "FORMAT", "a sample format",
     "how samples are written: rnet (the default), one 0/1 matrix\n"
     "file per sample; or digraph6, every sample of a chain as\n"
     "one line of nauty's digraph6 format in one file per chain"},
    {"--quiet", "", "",
     "draw no progress line (drawn on standard error when it is\n"
     "a terminal: the warm-up's rounds with the worst R-hat and\n"
     "least ESS so far, then the samples and the time left)"},
    {"--resume", "", "",
     "go on from the checkpoint a stopped run of the same N,\n"
     "n_vars, path, chains and method left (its seed too, unless\n"
     "--seed is given); the files are those of a run never\n"
     "stopped. Without a checkpoint the run begins afresh"},
}};

// No separator is put between path and the file name. With n_vars 5, "out/" gives
// out/Independent.n5.json inside the directory, while "out" gives outIndependent.n5.json beside
// it.
constexpr std::array<help_item, 2> arguments = {{
    {"n_vars", "number of nodes, an integer from 1 up", {1, largest_count}},
    {"path",
     "prefix of every output file name, used verbatim (a directory\n"
     "must end with its separator, as in out/)"},
}};

// The first two entries are alternatives, chosen by --samples; the trace goes with either. The
// names carry the spacing G, known only after the warm-up, except for the record and the
// checkpoint, which a later --resume must be able to find without it.
constexpr std::array<help_item, 5> outputs = {{
    {"pathVorn.n<n_vars>.it<G>.chain<k>.sample<s>.rNet", "the samples"},
    {"pathSamples.n<n_vars>.i<G>.chain<k>.d6", "or, with --samples digraph6"},
    {"pathTrace.n<n_vars>.i<G>.chain<k>.csv", "their measures"},
    {"pathIndependent.n<n_vars>.json",
     "the record: method, start densities,\n"
     "warm-up iterations, spacing, R-hat and\n"
     "ESS of every measure over the warm-up's\n"
     "window and over the samples kept"},
    {"pathIndependent.n<n_vars>.checkpoint",
     "where a stopped run stands, for --resume;\n"
     "removed once all N are written"},
}};

// A stop by a signal gives 128 plus the signal's number, as shells report it: SIGINT is 2, hence
// 130, and SIGTERM is 15, hence 143, so the two share an entry. After 3, 130 or 143 the run can go
// on with --resume. After 4 it is complete, so the way to try again is another --seed.
constexpr std::array<help_item, 6> exit_statuses = {{
    {"0", "all N samples written and not failed by their verdict"},
    {"1", "a file could not be written"},
    {"2",
     "bad command line, or with --resume a bad checkpoint or trace, or a run\n"
     "already complete"},
    {"3",
     "a limit (--max-iterations, --max-seconds) came first: the record says\n"
     "how far the run got; the samples written are kept, and --resume goes\n"
     "on from there"},
    {"4",
     "all N samples and the record written, but the kept samples fail their\n"
     "verdict (NOT GOOD ENOUGH): they are not each worth one draw. Sound runs\n"
     "do so about 1 time in 100; one that fails again with another --seed is\n"
     "correlated"},
    {"130",
     "stopped by SIGINT, 143 by SIGTERM, keeping what was written; --resume\n"
     "goes on from there"},
}};

// In step 1 the densities stay from 0.3 to just under 0.7, as frac is below 1: for k = 1,
// frac(1.118034) = 0.118034 and 0.3 + 0.4 * 0.118034 = 0.347. In step 2 a warm-up of 8000
// iterations has windows of its last 7000, 6000 and 4000. The e^-4 of step 3 is about 0.018. The
// steps are indented so that man_page keeps their line ends. From the output heading it would make
// the section FILES, followed by the sentence "Chain k, spacing G."
constexpr auto parts = std::to_array<help_part>({
    {},
    {.kind = part_kind::text,
     .text = "Draws N samples of the largest chain graphs over n_vars nodes, each worth\n"
             "about one independent draw, without choosing n_its or a burn-in by hand:\n"
             "\n"
             "  1. K chains (--chains, default 4) start from the largest chain graphs of\n"
             "     random DAGs, chain k at density 0.3 + 0.4 * frac(0.5 + 0.618034 k)\n"
             "     (0.5, 0.347, 0.594, 0.441, ...), each from a stream of its own seed\n"
             "     and chain: near the typical graph and apart from each other. These\n"
             "     starts are not samples.\n"
             "  2. They warm up until, over a window of the warm-up (all but its first\n"
             "     eighth, quarter or half, the longest that passes), every measure\n"
             "     (edges, arrows, lines, components, ...) has a rank-normalised split\n"
             "     R-hat across the chains of at most 1.01 and bulk and tail effective\n"
             "     sample sizes of at least 1000.\n"
             "  3. Each chain then takes its share of the N samples, spaced by the lag\n"
             "     at which every measure's autocorrelation over each of those three\n"
             "     windows has fallen to e^-4, and only these are written.\n"
             "Agreement of the chains is evidence, not proof: chains that all miss a\n"
             "region agree and are wrong together."},
    {},
    {.kind = part_kind::heading, .text = "arguments:", .man_section = "ARGUMENTS"},
    {.kind = part_kind::items, .items = arguments, .column = 11},
    {},
    {.kind = part_kind::heading, .text = "options:", .man_section = "OPTIONS"},
    {.kind = part_kind::options, .options = mode_option, .column = 19, .in_usage = false},
    {.kind = part_kind::options, .options = independent_option_specs, .column = 19},
    {.kind = part_kind::folded,
     .text = "the target, as for a run (see ombrel --help). With any\n"
             "of them, even chains start from the largest chain graph\n"
             "of a random DAG within the bounds and odd ones from a\n"
             "random undirected graph within them",
     .options = walk_option_specs,
     .column = 19},
    {.kind = part_kind::folded,
     .text = "replica exchange, as for a run (see ombrel --help): each\n"
             "copy of a chain starts from a random DAG of its own.\n"
             "Without them the plain walk, which mixes well once near\n"
             "the typical graph",
     .options = replica_option_specs,
     .column = 19},
    {.kind = part_kind::options, .options = standard_options, .column = 19, .in_usage = false},
    {},
    {.kind = part_kind::heading, .text = "output (chain k, spacing G):", .man_section = "FILES"},
    {.kind = part_kind::items, .items = outputs, .column = 53},
    {.kind = part_kind::text,
     .text = "Read the samples with ombrel-stats --burn-in 0 path: none of them is\n"
             "warm-up."},
    {},
    {.kind = part_kind::heading, .text = "exit status:", .man_section = "EXIT STATUS"},
    {.kind = part_kind::items, .items = exit_statuses, .column = 5},
});

// The program name includes the mode's own option, so the usage line already shows --independent
// N. That is why the part listing mode_option sets in_usage to false: it would otherwise be named
// twice.
constexpr program_page page{"ombrel --independent N",
                            "draw N independent samples of the largest chain graphs",
                            "n_vars path", parts};

}  // namespace

const program_page& independent_page() { return page; }

// Gives code outside this file the same entry the page lists, so that help and limits have one
// source. It relies on mode_option keeping --independent as its first element.
const option_spec& independent_mode_option() { return mode_option[0]; }
