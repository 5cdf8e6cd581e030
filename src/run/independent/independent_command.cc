#include "run/independent/independent_command.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/options.h"
#include "cli/pages.h"
#include "cli/replica_options.h"
#include "cli/walk_options.h"
#include "formats/files.h"
#include "formats/independent_record.h"
#include "run/independent/independent.h"
#include "run/chain_threads.h"
#include "run/services/memory_check.h"
#include "run/resume_command.h"
#include "run/run.h"
#include "run/services/run_lock.h"

namespace {


// The options' values, or the first problem with them.
std::string read_request(const command_line& cl, independent_request& rq, bool& seed_given,
                         std::optional<replica_request>& asked_replicas) {
  if (!cl.error.empty()) return cl.error;
  const program_page& page = independent_page();
  std::int64_t v = 0;
  std::string e = read_integer_option(cl, page, "--independent", v);
  rq.samples = v;
  if (e.empty()) e = read_chain_run_options(cl, page, rq, seed_given);
  if (e.empty()) e = read_sample_format(cl, rq.digraph6);
  // Only a terminal shows a line redrawn in place; a log would fill with it.
  rq.progress_line = !cl.has("--quiet") && isatty(STDERR_FILENO) == 1;
  if (e.empty()) e = read_walk_limits(cl, rq.limits);
  replica_request replicas;
  if (e.empty()) e = read_replica_request(cl, replicas);
  if (e.empty() && replicas.anneal) e = "--anneal does not go with --independent";
  if (e.empty() && replicas.on) asked_replicas = replicas;
  return e;
}

// n_vars and path, once the options are good.
std::string read_arguments(const command_line& cl, independent_request& rq,
                           const std::optional<replica_request>& replicas) {
  if (std::string e = read_nodes_and_path(cl, independent_page(), rq.n_vars, rq.path); !e.empty()) {
    return e;
  }
  if (replicas) rq.replicas = resolve_ladder(*replicas, rq.n_vars);
  return {};
}

}  // namespace

bool asks_for_independent(int argc, const char* const* argv) {
  return asks_for_mode(argc, argv, "--independent");
}

int run_independent_command(int argc, const char* const* argv, std::ostream& out,
                            std::ostream& err) {
  const program_page& page = independent_page();
  std::vector<option_spec> options = accepted_options(page);
  options.push_back(independent_mode_option());
  const command_line cl = read_command_line(argc, argv, options);
  independent_request rq;
  bool seed_given = false;
  // "ombrel --independent --help" asks for this help, not for N = "--help".
  if (cl.has("--independent") && cl.value("--independent") == "--help") {
    out << help_text(page);
    return 0;
  }
  std::optional<replica_request> replicas;
  std::string problem = read_request(cl, rq, seed_given, replicas);
  // Help stands beside good options; the arguments may be missing.
  if (problem.empty() && serve_help_or_version(cl, page, out)) return 0;
  if (problem.empty()) problem = read_arguments(cl, rq, replicas);
  if (!problem.empty()) {
    return usage_failure(page, problem, err);
  }
  rq.resume = cl.has("--resume");
  rq.seed_given = seed_given;
  rq.resume_command = resume_command(argc, argv, rq.resume);
  rq.command.assign(argv, argv + argc);
  if (!seed_given) rq.seed = std::random_device{}();
  // Every chain's engines are held at once, each with its copies: a run
  // that cannot fit is refused now, before its starts take minutes to fail.
  const auto copies = static_cast<unsigned>(std::max<std::size_t>(1, rq.replicas.weights.size()));
  // The chains' threads, each with as many for its copies as it shares out.
  const thread_share share = share_threads(rq.threads, rq.chains);
  const unsigned walking = share.chains * std::min(copies, share.copies);
  if (const std::string problem =
          check_memory(rq.n_vars, false, usable_memory(walking), rq.chains, copies);
      !problem.empty()) {
    err << "ombrel: " << problem << std::endl;
    return 1;
  }
  if (const file_result r = check_output_prefix(rq.path); !r.ok()) {
    // Named by the first file the run would write, its record, as a run's.
    err << "ombrel: " << file_problem(r, independent_record_name(rq.path, rq.n_vars))
        << std::endl;
    return 1;
  }
  out << "Independent samples: " << rq.samples << " of " << rq.n_vars << " nodes" << std::endl;
  out << "Saving files in : " << rq.path << std::endl;
  print_walk_limits(cl, out);
  return run_mode_alone(rq.path, rq.n_vars, "independent", rq.chains, err,
                        [&] { return sample_independent(rq, out, err); });
}

int ombrel_program(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (asks_for_independent(argc, argv)) return run_independent_command(argc, argv, out, err);
  return run_ombrel(argc, argv, out, err);
}
