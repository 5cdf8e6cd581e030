// The help page of ombrel --count, the mode that estimates the number of
// LWF classes of chain graphs on n nodes.
#include <array>
#include <cstdint>
#include <limits>

#include "cli/pages.h"

namespace {

// Named by the mode's usage line itself, so listed apart from the others.
constexpr std::array<option_spec, 1> mode_option = {{
    {"--count", "", "", "estimate the number of classes (this mode)"},
}};

// --resume has an empty value name and so is a flag. --max-seconds and --target-se have no range
// here, so read_integer_option would throw std::logic_error for them. The limits and defaults
// quoted in the help texts are plain words: a change to largest_seed or most_chains has to be
// repeated there. read_chain_run_options narrows the seed and the chains to 32 bits after the
// range check, so their upper limits must fit in that. Twice the largest --max-iterations still
// fits in 64 bits.
constexpr std::array<option_spec, 7> count_option_specs = {{
    {"--seed", "S", "a value",
     "seed of the random streams, 0 to 4294967295; without it a\n"
     "fresh seed is drawn; either way it is printed as \"Seed: S\"",
     {0, largest_seed}},
    {"--chains", "K", "a number of chains", "chains of copies, 2 to 4096 (default 4)",
     {2, most_chains}},
    {"--threads", "T", "a number of threads",
     "threads at the most (default: one per hardware thread)", {1, most_chains}},
    {"--max-iterations", "M", "a number of iterations",
     "stop once every chain has walked M iterations: M/1000\n"
     "rounds of exchanges, over all its runs, with the estimate\n"
     "so far",
     {1, std::numeric_limits<std::int64_t>::max() / 2}},
    {"--max-seconds", "T", "a number of seconds",
     "stop after T seconds of this run, with the estimate so far"},
    {"--resume", "", "",
     "go on from the checkpoint a stopped count of the same\n"
     "n_vars, path and chains left (its seed too, unless --seed\n"
     "is given); the record and the histograms are those of a\n"
     "count never stopped. Without a checkpoint it begins afresh;\n"
     "after a count that ended it is refused"},
    {"--target-se", "E", "a standard error",
     "sample for as long as a pilot says the standard error of\n"
     "ln count needs to be at most E (default 0.01)"},
}};

// The range beside n_vars is what read_integer_argument checks when given this page and that term,
// so the term must be spelt the same in the call. At 4096 nodes, n^2 bits are 16777216, or 2 MiB
// for each graph. The path has no range.
constexpr std::array<help_item, 2> arguments = {{
    // The largest n: the copies' graphs of n^2 bits each, and far beyond
    // what a count could finish.
    {"n_vars", "number of nodes, an integer from 2 to 4096", {2, 4096}},
    {"path",
     "prefix of every output file name, used verbatim (a directory\n"
     "must end with its separator, as in out/)"},
}};

// The prefix runs straight into the rest of the name: with n_vars 5, the path out/ gives
// out/Count.n5.json, while out gives outCount.n5.json. The longest name here has 34 characters,
// hence the wider column this section gets in parts. The texts are broken by hand to at most 40
// characters a line, which keeps the section within 80 columns.
constexpr std::array<help_item, 3> outputs = {{
    {"pathCount.n<n_vars>.json",
     "the record: log_count and log_count_se\n"
     "(natural logs), the ladder, the warm-up,\n"
     "the exchanges, the classes by number of\n"
     "edges, the shares of DAG models and of\n"
     "undirected graphs"},
    {"pathCount.n<n_vars>.histograms.csv",
     "every copy's samples by number of edges,\n"
     "block by block: the estimate again"},
    {"pathCount.n<n_vars>.checkpoint",
     "where a stopped count stands, for\n"
     "--resume; removed once the count ends"},
}};

// These rows only describe the statuses; the values are set where the program returns, 2 for a bad
// command line by usage_failure. The signal statuses follow the shell's custom of 128 plus the
// signal number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
constexpr std::array<help_item, 5> exit_statuses = {{
    {"0", "the standard error reached the target"},
    {"1", "a file could not be written"},
    {"2",
     "bad command line; with --resume, a checkpoint that does not fit or a\n"
     "count that ended (nothing is written then)"},
    {"3",
     "--max-iterations or --max-seconds came first: the estimate so far, if\n"
     "the copies had warmed up, is printed and recorded, and --resume goes on"},
    {"130", "stopped by SIGINT, 143 by SIGTERM, with the estimate so far;\n"
     "--resume goes on"},
}};

// The sections of the page in order; to_array takes the length from the list, so a part can be
// added without changing a count. The parts refer to the tables above, which must therefore have
// static storage. The figures in the text (R-hat 1.01, ESS 400, 5 edges, 13 nodes) are literals
// and must be kept in step with the sampler by hand. As for its formulas, at W = 0.5 a graph with
// 5 edges weighs 1/32, while at W = 1 every graph weighs 1, which makes that sum the count; 4
// nodes have 2^6 = 64 undirected graphs.
constexpr auto parts = std::to_array<help_part>({
    {},
    {.kind = part_kind::text,
     .text = "Estimates the number of LWF classes of chain graphs on n_vars nodes (the\n"
             "number of largest chain graphs), with the shares of DAG models and of\n"
             "undirected graphs:\n"
             "\n"
             "  1. K chains (--chains) of copies of the walk, one at each weight W of a\n"
             "     ladder from 1 down to where graphs of at most 5 edges hold more\n"
             "     than half of the target proportional to W^(edges) (their numbers\n"
             "     are counted exactly, on any number of nodes); neighbouring weights\n"
             "     lie about one standard deviation of the edges apart and exchange\n"
             "     graphs. Each copy starts from the largest chain graph of a random\n"
             "     DAG, sparser at lower weights.\n"
             "  2. Every copy warms up until its edges and arrows agree across the\n"
             "     chains: rank-normalised split R-hat at most 1.01 and bulk ESS at\n"
             "     least 400 over the last half of the warm-up.\n"
             "  3. Each copy's edges are then counted after every iteration (the\n"
             "     copies whose edges decorrelated slowly in the warm-up walking more\n"
             "     iterations a round). A pilot stretch says how many rounds the\n"
             "     standard error of ln count needs to reach --target-se; its samples\n"
             "     join the warm-up and that many are taken afresh (planned again if\n"
             "     the error is still above the target at the end), so that the stop\n"
             "     does not favour an error that came out small. The copies' samples\n"
             "     are reweighted together (the sum of W^(edges) over the graphs at\n"
             "     each weight, fixed by the exact numbers of classes with at most 5\n"
             "     edges); the sum at W = 1 is the count, and the same solution gives\n"
             "     the classes with each number of edges. The standard error is the\n"
             "     jackknife over 4 to 16 stretches of each chain, each at least 40\n"
             "     autocorrelation times long; the 95% interval is Student's t over\n"
             "     them.\n"
             "The share of DAG models is the exact number of essential graphs over the\n"
             "count up to 13 nodes, and the share among the samples at weight 1 beside\n"
             "it; the undirected share is 2^(n(n-1)/2) over the count. Agreement of\n"
             "the chains is evidence, not proof: chains that all miss a region agree\n"
             "and are wrong together."},
    {},
    {.kind = part_kind::heading, .text = "arguments:", .man_section = "ARGUMENTS"},
    {.kind = part_kind::items, .items = arguments, .column = 11},
    {},
    {.kind = part_kind::heading, .text = "options:", .man_section = "OPTIONS"},
    {.kind = part_kind::options, .options = mode_option, .column = 19, .in_usage = false},
    {.kind = part_kind::options, .options = count_option_specs, .column = 19},
    {.kind = part_kind::options, .options = standard_options, .column = 19, .in_usage = false},
    {},
    {.kind = part_kind::heading, .text = "output:", .man_section = "FILES"},
    {.kind = part_kind::items, .items = outputs, .column = 39},
    {},
    {.kind = part_kind::heading, .text = "exit status:", .man_section = "EXIT STATUS"},
    {.kind = part_kind::items, .items = exit_statuses, .column = 5},
});

// The first string is a program and its mode. usage_failure takes only its first word as the
// program's name, so a message for this page starts with "ombrel: ", without the mode.
constexpr program_page page{"ombrel --count", "estimate the number of LWF classes of chain graphs",
                            "n_vars path", parts};

}  // namespace

// The page is a constant with static storage, so callers may keep the reference for as long as the
// program runs.
const program_page& count_mode_page() { return page; }

// Gives out the very row this page lists, so that another page showing --count has the same name
// and words. The index relies on mode_option holding its single row.
const option_spec& count_mode_option() { return mode_option[0]; }
