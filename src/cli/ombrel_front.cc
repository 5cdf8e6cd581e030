/*
 * Turns a parsed command line into the request for a sampling run. One function reads the options
 * and refuses combinations that contradict each other, the other reads the three counts and the
 * output path. Both fill the same ombrel_request and return the first problem found as text, empty
 * when there is none. A request may be half filled when a problem is returned, so it should be
 * used only after both came back empty.
 */
#include "cli/ombrel_front.h"

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "cli/pages.h"
#include "cli/walk_options.h"

std::string read_ombrel_options(const command_line& cl, ombrel_request& rq) {
  if (!cl.error.empty()) return cl.error;
  const program_page& page = ombrel_page();
  sampling_job& job = rq.job;
  job.verify = cl.has("--verify");
  // Shared by the integer options below, so it can still hold an earlier option's value. Each
  // store therefore asks cl.has first: with --seed 7 and no --chains, the 7 must not become the
  // number of chains.
  std::int64_t v = 0;
  std::string error = read_integer_option(cl, page, "--seed", v);
  if (error.empty() && cl.has("--seed")) {
    job.seed = static_cast<std::uint32_t>(v);
    rq.seed_given = true;
  }
  if (error.empty()) error = read_integer_option(cl, page, "--chains", v);
  if (error.empty() && cl.has("--chains")) {
    job.chains = static_cast<std::uint32_t>(v);
    job.name_chains = true;
  }
  if (error.empty()) error = read_integer_option(cl, page, "--threads", v);
  if (error.empty() && cl.has("--threads")) job.threads = static_cast<unsigned>(v);
  if (error.empty()) error = read_integer_option(cl, page, "--chain", v);
  if (error.empty() && cl.has("--chain")) {
    job.first_chain = static_cast<std::uint32_t>(v);
    job.name_chains = true;
  }
  job.trace = cl.has("--trace");
  job.samples = !cl.has("--no-samples");
  if (error.empty()) error = read_sample_format(cl, job.digraph6);
  job.resume = cl.has("--resume");
  // Only a terminal shows a line redrawn in place; a log would fill with it.
  job.progress_line = !cl.has("--quiet") && isatty(STDERR_FILENO) == 1;
  if (error.empty()) error = read_walk_limits(cl, job.limits);
  if (error.empty()) error = read_replica_request(cl, rq.replicas);
  if (error.empty() && !job.samples && !job.trace) {
    error = "--no-samples writes nothing without --trace";
  }
  if (error.empty() && cl.has("--samples") && !job.samples) {
    error = "--samples chooses how samples are written and --no-samples writes none: give one "
            "of them";
  }
  if (error.empty() && cl.has("--chain") && cl.has("--chains")) {
    error = "--chain runs one chain and --chains several: give one of them";
  }
  return error;
}

// Needs at least four positional arguments, since the entries 0 to 3 are read without a check of
// the count.
std::string read_ombrel_arguments(const command_line& cl, ombrel_request& rq) {
  // The first three, in their order on the command line.
  struct integer_argument {
    std::string_view term;
    // A pointer to member lets one loop fill different fields: for k = 1, job.*field is job.n_its.
    std::int32_t sampling_job::*field;
  };
  static constexpr std::array<integer_argument, 3> integers = {{
      {"n_vars", &sampling_job::n_vars},
      {"n_its", &sampling_job::n_its},
      {"n_samples", &sampling_job::n_samples},
  }};
  sampling_job& job = rq.job;
  for (std::size_t k = 0; k < integers.size(); ++k) {
    std::int64_t v = 0;
    if (std::string problem =
            read_integer_argument(ombrel_page(), integers[k].term, cl.positional[k], v);
        !problem.empty()) {
      return problem;
    }
    job.*integers[k].field = static_cast<std::int32_t>(v);
  }
  job.path = cl.positional[3];
  // A checkpoint holds the path on a line of its own.
  if (job.path.find('\n') != std::string::npos) {
    return "the path holds a line end: no checkpoint could record it, so the run could never "
           "be resumed";
  }
  return {};
}
