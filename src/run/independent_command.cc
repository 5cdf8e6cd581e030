/*
 * Reads the command line of a run of independent samples, checks it and starts the run.
 * asks_for_independent looks through the raw arguments to tell whether this command is wanted;
 * run_independent_command then parses them. Reading goes in two steps, the options in read_request
 * and then n_vars and path in read_arguments, so that help can be served between them while the
 * arguments are missing. Each step hands back its first problem as text, empty when there is none.
 * Once the request is good, the seed, the output prefix and the lock are settled in that order
 * before sampling starts.
 */
#include "run/independent_command.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/replica_options.h"
#include "formats/files.h"
#include "run/independent.h"
#include "run/run_lock.h"

namespace {

constexpr std::string_view usage_line =
    "usage: ombrel --independent N [--seed S] [--chains K] [--threads T]\n"
    "              [--replicas R [--min-weight W] | --ladder LIST] [--swap-every K]\n"
    "              [--max-iterations M] [--max-seconds T]\n"
    "              n_vars path";

// Printed as it stands, line breaks and indentation included. The ranges it names for
// --independent, --seed and --chains repeat the bounds in read_request, so a change to one needs
// the same change in the other.
constexpr std::string_view help_text =
    R"(usage: ombrel --independent N [--seed S] [--chains K] [--threads T]
              [--replicas R [--min-weight W] | --ladder LIST] [--swap-every K]
              [--max-iterations M] [--max-seconds T]
              n_vars path

Draws N samples of the largest chain graphs over n_vars nodes, each worth
about one independent draw, without choosing n_its or a burn-in by hand:

  1. K chains (--chains, default 4) start from the largest chain graphs of
     random DAGs, chain k at density 0.3 + 0.4 * frac(0.5 + 0.618034 k)
     (0.5, 0.347, 0.594, 0.441, ...), each from a stream of its own seed
     and chain: near the typical graph and apart from each other. These
     starts are not samples.
  2. They warm up until, over the last half of the warm-up, every measure
     (edges, arrows, lines, components, ...) has a rank-normalised split
     R-hat across the chains of at most 1.01 and bulk and tail effective
     sample sizes of at least 1000.
  3. Each chain then takes its share of the N samples, spaced by twice the
     largest autocorrelation time the warm-up showed, and only these are
     written.
Agreement of the chains is evidence, not proof: chains that all miss a
region agree and are wrong together.

arguments:
  n_vars   number of nodes, an integer from 1 up
  path     prefix of every output file name, used verbatim (a directory
           must end with its separator, as in out/)

options:
  --independent N  the number of samples, 1 to 2147483647
  --seed S         seed of the random streams, 0 to 4294967295; without it a
                   fresh seed is drawn; either way it is printed as "Seed: S"
  --chains K       chains, 2 to 4096 (default 4)
  --threads T      threads at the most (default: one per hardware thread)
  --replicas, --min-weight, --ladder, --swap-every
                   replica exchange, as for a run (see ombrel --help): each
                   copy of a chain starts from a random DAG of its own.
                   Without them the plain walk, which mixes well once near
                   the typical graph
  --max-iterations M  stop once a chain has walked M iterations (warm-up
                   and samples), or at once when the samples would need more
  --max-seconds T  stop after T seconds
  --help           show this text

output (chain k, spacing G):
  pathVorn.n<n_vars>.it<G>.chain<k>.sample<s>.rNet   the samples
  pathTrace.n<n_vars>.i<G>.chain<k>.csv              their measures
  pathIndependent.n<n_vars>.json                     the record: method,
      start densities, warm-up iterations, spacing, R-hat and ESS of every
      measure over the warm-up's last half and over the samples kept
Read the samples with ombrel-stats --burn-in 0 path: none of them is
warm-up.

exit status:
  0  all N samples written
  1  a file could not be written
  2  bad command line
  3  a limit (--max-iterations, --max-seconds) came first: the record says
     how far the run got; the samples written are kept
  130  stopped by SIGINT, 143 by SIGTERM, keeping what was written. Such a
     run does not resume: run it again
)";

// Only the options this command adds; run_independent_command appends the replica options to them.
// The count is part of the type, so a new entry needs it raised as well.
constexpr std::array<option_spec, 6> own_options = {{{"--independent", "a number of samples"},
                                                     {"--seed", "a value"},
                                                     {"--chains", "a number of chains"},
                                                     {"--threads", "a number of threads"},
                                                     {"--max-iterations", "a number of iterations"},
                                                     {"--max-seconds", "a number of seconds"}}};

constexpr std::int64_t int32_max = 2147483647;

// An absent option is no problem and leaves value as it was, so a caller must not take value for
// the option's own without asking cl.has first. A value that does not parse gives a message with
// the option, the text found and the bounds.
std::string integer_option(const command_line& cl, std::string_view name, std::int64_t lo,
                           std::int64_t hi, std::int64_t& value) {
  if (!cl.has(name)) return {};
  if (parse_integer(cl.value(name), lo, hi, value)) return {};
  return "invalid " + std::string(name) + " '" + cl.value(name) +
         "': expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi);
}

// The options' values, or the first problem with them.
std::string read_request(const command_line& cl, independent_request& rq, bool& seed_given,
                         std::optional<replica_request>& asked_replicas) {
  if (!cl.error.empty()) return cl.error;
  std::int64_t v = 0;
  std::string e = integer_option(cl, "--independent", 1, int32_max, v);
  rq.samples = v;
  // Each later option is read only while e is empty, so the first problem is the one reported. The
  // same v serves them all, which is why each asks cl.has: without that, an absent --chains would
  // take over the number just read for --seed.
  if (e.empty() && cl.has("--seed")) {
    e = integer_option(cl, "--seed", 0, 4294967295LL, v);
    rq.seed = static_cast<std::uint32_t>(v);
    // A flag of its own, because 0 is a valid seed and cannot stand for "not given".
    seed_given = true;
  }
  if (e.empty() && cl.has("--chains")) {
    e = integer_option(cl, "--chains", 2, 4096, v);
    rq.chains = static_cast<std::uint32_t>(v);
  }
  if (e.empty() && cl.has("--threads")) {
    e = integer_option(cl, "--threads", 1, 4096, v);
    rq.threads = static_cast<unsigned>(v);
  }
  if (e.empty() && cl.has("--max-iterations")) {
    e = integer_option(cl, "--max-iterations", 1, INT64_MAX, v);
    rq.max_iterations = v;
  }
  if (e.empty() && cl.has("--max-seconds")) {
    // Zero and negative numbers are refused even though they may parse.
    if (!parse_decimal(cl.value("--max-seconds"), rq.max_seconds) || rq.max_seconds <= 0) {
      e = "invalid --max-seconds '" + cl.value("--max-seconds") +
          "': expected a number of seconds above 0";
    }
  }
  replica_request replicas;
  if (e.empty()) e = read_replica_request(cl, replicas);
  if (e.empty() && replicas.anneal) e = "--anneal does not go with --independent";
  // asked_replicas stays empty for the plain walk. The ladder itself is not worked out here, since
  // it depends on n_vars, which read_arguments reads later.
  if (e.empty() && replicas.on) asked_replicas = replicas;
  return e;
}

// n_vars and path, once the options are good.
std::string read_arguments(const command_line& cl, independent_request& rq,
                           const std::optional<replica_request>& replicas) {
  std::int64_t v = 0;
  if (cl.positional.size() != 2) {
    return "expected n_vars and path after the options, found " +
           std::to_string(cl.positional.size()) + " arguments";
  }
  if (!parse_integer(cl.positional[0], 1, int32_max, v)) {
    return "invalid n_vars '" + cl.positional[0] + "': expected an integer from 1 to " +
           std::to_string(int32_max);
  }
  // The bounds just checked fit 32 bits, so the cast keeps the value.
  rq.n_vars = static_cast<std::int32_t>(v);
  rq.path = cl.positional[1];
  if (replicas) rq.replicas = resolve_ladder(*replicas, rq.n_vars);
  return {};
}

}  // namespace

// Works on the raw words, before any parsing. Only the exact word counts, and the search ends at
// "--", so a path spelled --independent after it does not choose this command.
bool asks_for_independent(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") return false;
    if (a == "--independent") return true;
  }
  return false;
}

int run_independent_command(int argc, const char* const* argv, std::ostream& out,
                            std::ostream& err) {
  std::vector<option_spec> options(own_options.begin(), own_options.end());
  options.insert(options.end(), replica_option_specs.begin(), replica_option_specs.end());
  const command_line cl = read_command_line(argc, argv, options);
  independent_request rq;
  bool seed_given = false;
  // "ombrel --independent --help" asks for this help, not for N = "--help".
  if (cl.has("--independent") && cl.value("--independent") == "--help") {
    // Answered before cl.error is looked at, so other mistakes on the same line do not keep the
    // help from being shown.
    out << help_text;
    return 0;
  }
  std::optional<replica_request> replicas;
  std::string problem = read_request(cl, rq, seed_given, replicas);
  // Help stands beside good options; the arguments may be missing.
  if (problem.empty() && serve_help_or_version(cl, "ombrel", help_text, out)) return 0;
  // Skipped when the options already have a problem, so that the earlier message is kept and the
  // ladder is not resolved from a bad request.
  if (problem.empty()) problem = read_arguments(cl, rq, replicas);
  if (!problem.empty()) {
    err << "ombrel: " << problem << '\n' << usage_line << std::endl;
    return 2;
  }
  // Drawn only when no seed was given, and printed below like a given one, so that the same
  // streams can be asked for again with --seed.
  if (!seed_given) rq.seed = std::random_device{}();
  // Tried before the lock is taken, because the lock's name starts with the same prefix: a prefix
  // that cannot be used is reported as an output error with the system's reason, not as a lock
  // that failed.
  if (const file_result r = check_output_prefix(rq.path); !r.ok()) {
    err << "Cannot open the output file. " << rq.path << "...: " << std::strerror(r.error)
        << std::endl;
    return 1;
  }
  out << "Independent samples: " << rq.samples << " of " << rq.n_vars << " nodes" << std::endl;
  out << "Saving files in : " << rq.path << std::endl;
  out << "Seed: " << rq.seed << std::endl;
  if (rq.replicas.on()) {
    out << "Replicas: " << rq.replicas.weights.size() << " copies, exchanges every "
        << rq.replicas.swap_every << " iterations" << std::endl;
  }
  // One run of independent samples at a time under a prefix and n: another
  // would write the same record and, likely, the same sample names.
  const run_lock::taken names =
      run_lock::take(rq.path + "Lock.n" + std::to_string(rq.n_vars) + ".independent.lock", true,
                     0, rq.chains);
  // names stays in scope until the function returns, so the lock object lives through the whole of
  // sample_independent. Moving it into an inner block would end it before the samples are written.
  if (!names.lock) {
    err << names.error << std::endl;
    return 1;
  }
  try {
    // The result becomes the exit status unchanged. Only a lack of memory is turned into a message
    // here; any other exception goes on to the caller.
    return sample_independent(rq, out, err);
  } catch (const std::bad_alloc&) {
    err << "ombrel: not enough memory for " << rq.n_vars << " nodes" << std::endl;
    return 1;
  }
}
