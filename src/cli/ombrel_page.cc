// The help page of ombrel.
#include <array>

#include "cli/pages.h"
#include "cli/replica_options.h"
#include "cli/walk_options.h"

namespace {

// Each row gives, in order, the name, the value as usage writes it, the value as messages call it,
// the help, the range, and the options it stands under or instead of; so --threads and --chain
// make [--chains K [--threads T] | --chain I]. The typed size must match the rows: a missing row
// leaves an entry with an empty name, which usage_term would find under itself without end. The
// bounds in the help are typed by hand beside the ranges, 4294967295 for largest_seed and 4096 for
// most_chains, and change with them.
constexpr std::array<option_spec, 11> run_option_specs = {{
    {"--seed", "S", "a value",
     "seed of the random generator, 0 to 4294967295; without it a\n"
     "fresh seed is drawn; either way it is printed as \"Seed: S\"",
     {0, largest_seed}},
    {"--verify", "", "",
     "check the fast engine against the reference engine on every\n"
     "proposal; stop at the first disagreement"},
    {"--chains", "K", "a number of chains",
     "run chains 0 to K-1 (K up to 4096) side by side, each from the\n"
     "empty graph (or --start's) with its own random stream",
     {1, most_chains}},
    {"--threads", "T", "a number of threads",
     "run at most T chains at once (default: one per hardware thread)", {1, most_chains},
     "--chains"},
    {"--chain", "I", "a chain number",
     "run chain I alone, as one task of a job array; chain I writes\n"
     "the same files whether it runs alone or among others",
     {0, largest_seed}, "", "--chains"},
    {"--trace", "", "",
     "also write the measures of every sample (edges, components,\n"
     "DAG model, ...) to a trace file, one CSV row per sample"},
    {"--no-samples", "", "", "with --trace: write no sample files", {}, "--trace"},
    {"--samples", "FORMAT", "a sample format",
     "how samples are written: rnet (the default), one 0/1 matrix file\n"
     "per sample; or digraph6, every sample of a chain as one line of\n"
     "nauty's digraph6 format in one file per chain"},
    {"--resume", "", "",
     "continue each chain from its checkpoint, left by a run of the\n"
     "same other arguments that was stopped; a chain without one\n"
     "starts afresh, one with its summary written is left as it is.\n"
     "The files are those of a run never stopped (with --replicas,\n"
     "the exchange files too)"},
    {"--start", "FILE", "a sample file or random-dag[:p]",
     "begin each chain from the graph of FILE, a sample file as\n"
     "ombrel writes them, instead of the empty graph (with --resume:\n"
     "each chain without a checkpoint). random-dag[:p]: each chain\n"
     "and copy from the largest chain graph of a random DAG of its\n"
     "own (density p, or spread from chain to chain), near the\n"
     "typical graph; a start, not a sample"},
    {"--quiet", "", "",
     "draw no progress line (drawn on standard error when it is a\n"
     "terminal: samples done, iterations per second, acceptance,\n"
     "time spent and left)"},
}};

// page_argument finds these rows by their exact term, so a caller that asks for a term renamed
// here gets std::logic_error. n_vars starts at 1, while n_its and n_samples take 0; path is text
// and keeps the empty range, 0 to -1.
constexpr std::array<help_item, 4> arguments = {{
    {"n_vars", "number of nodes, an integer from 1 up", {1, largest_count}},
    {"n_its", "iterations of the walk per sample, an integer from 0 up", {0, largest_count}},
    {"n_samples", "number of samples, an integer from 0 up", {0, largest_count}},
    {"path",
     "prefix of every output file name, used verbatim (a directory\n"
     "must end with its separator, as in out/)"},
}};

// The longest term, the sample file's, has 43 characters; with two blanks before it that makes 45,
// which fits before column 48. Help lines have 31 characters left up to the width of 79, hence the
// short breaks. The sample files carry .it before n_its, the other names .i.
constexpr std::array<help_item, 7> outputs = {{
    {"pathVorn.n<n_vars>.it<n_its>.sample<s>.rNet", "sample s, a 0/1 matrix"},
    {"pathTessivarSummary.n<n_vars>.i<n_its>.txt", "acceptance ratio and time"},
    {"pathSamples.n<n_vars>.i<n_its>.d6", "with --samples digraph6: every\nsample, a line each"},
    {"pathTrace.n<n_vars>.i<n_its>.csv", "with --trace: the measures"},
    {"pathCheckpoint.n<n_vars>.i<n_its>.txt",
     "where the walk stands (with\n"
     "--replicas: every copy), kept\n"
     "up to date while it runs and\n"
     "removed once it is complete"},
    {"pathLock.n<n_vars>.i<n_its>.lock",
     "locked while a run writes;\n"
     "the last run out removes it"},
    {"pathExchange.n<n_vars>.i<n_its>.csv",
     "with --replicas: how often\n"
     "neighbouring copies exchanged"},
}};

// At column 5 a one-digit status is padded to the column, but 130 with its indent already fills
// it, so entry adds two blanks and its help starts at column 7. page_argument searches this table
// too, after the arguments, so a term used in both would be found in the earlier one.
constexpr std::array<help_item, 6> exit_statuses = {{
    {"0", "all files written"},
    {"1",
     "an output file of any chain could not be opened or written, another\n"
     "run is writing the same files, not enough memory (the machine's\n"
     "available memory, the cgroup's limit or ulimit -v, whichever is\n"
     "smallest), or (with --verify) the engines disagree"},
    {"2",
     "bad command line, a --start file the walk cannot begin from, or (with\n"
     "--resume) a bad checkpoint or trace, a run whose every chain is\n"
     "complete, or only checkpoints of other arguments under the path"},
    {"3",
     "(--independent, --count) --max-iterations or --max-seconds came first;\n"
     "what was written stays whole"},
    {"4",
     "(--independent) every sample and the record written, but the kept\n"
     "samples fail their verdict (NOT GOOD ENOUGH); see ombrel --independent\n"
     "--help"},
    {"130", "stopped by SIGINT, 143 by SIGTERM: every chain wrote its checkpoint"},
}};

// help_text prints the parts in this order right after the usage, and the blank entry at the top
// separates the two. The spans point into the tables above, which must therefore keep static
// storage. standard_options has in_usage false, which keeps --help and --version out of the usage
// and of accepted_options, while page_option still finds them. The replica options stand at column
// 19 because a term such as --swap-every K, 16 characters with its indent, would not fit before
// column 14.
constexpr auto parts = std::to_array<help_part>({
    {},
    {.kind = part_kind::text,
     .text = "Draws random graphs over n_vars nodes (each pair of nodes joined by nothing,\n"
             "an arrow or a line) by a random walk that keeps only valid graphs, and writes\n"
             "one sample every n_its iterations. For samples of any size without choosing\n"
             "n_its and a burn-in, use ombrel --independent N n_vars path (see below)."},
    {},
    {.kind = part_kind::heading, .text = "arguments:", .man_section = "ARGUMENTS"},
    {.kind = part_kind::items, .items = arguments, .column = 14},
    {.kind = part_kind::text,
     .text = "Numbers are plain decimal integers: digits only, no sign, blank or leading\n"
             "zero."},
    {},
    {.kind = part_kind::heading,
     .text = "options (anywhere among the arguments, each at most once; -- ends them):",
     .man_section = "OPTIONS"},
    {.kind = part_kind::options, .options = run_option_specs, .column = 14},
    {},
    {.kind = part_kind::heading,
     .text = "bounds and weight of the walk (a graph the walk moves to must keep them):"},
    {.kind = part_kind::options, .options = walk_option_specs, .column = 19},
    {.kind = part_kind::heading,
     .text = "replica exchange (copies of each chain at lower edge weights hand sparse\n"
             "graphs up to the walk sampled, which leaves the dense parts of lines that\n"
             "trap it beyond about a dozen nodes; see the README):"},
    {.kind = part_kind::options, .options = replica_option_specs, .column = 19},
    {.kind = part_kind::options, .options = standard_options, .column = 14, .in_usage = false},
    {},
    {.kind = part_kind::heading, .text = "output:", .man_section = "FILES"},
    {.kind = part_kind::items, .items = outputs, .column = 48},
    {.kind = part_kind::text,
     .text = "  with --chains or --chain, each chain k writes its own files, with\n"
             "  .chain<k> before .sample<s>, .txt and .csv"},
    {},
    {.kind = part_kind::text,
     .text = "On SIGINT or SIGTERM every chain writes its checkpoint and stops; standard\n"
             "error says where, and gives the command that resumes the run."},
    {},
    {.kind = part_kind::text,
     .text = "A run that would write files another run is writing stops at once."},
    {},
    {.kind = part_kind::text,
     .text = "ombrel --independent N n_vars path draws N samples worth about one\n"
             "independent draw each, choosing warm-up and spacing itself: see\n"
             "ombrel --independent --help. ombrel --count n_vars path estimates the\n"
             "number of LWF classes on n_vars nodes: see ombrel --count --help."},
    {},
    {.kind = part_kind::heading, .text = "exit status:", .man_section = "EXIT STATUS"},
    {.kind = part_kind::items, .items = exit_statuses, .column = 5},
});

// The arguments string ends the usage and repeats by hand the terms of the arguments table and the
// text of wrong_argument_count; the three must agree. The summary is printed by neither usage_text
// nor help_text.
constexpr program_page page{
    "ombrel", "draw random largest chain graphs by a random walk",
    "n_vars n_its n_samples path", parts};

}  // namespace

// Hands out the one constant page and no copy, so the references page_option returns and the
// pointers usage_options collects hold for the whole run.
const program_page& ombrel_page() { return page; }
