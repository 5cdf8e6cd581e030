#include "run/run.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <stdexcept>
#include <vector>
#include <chrono>
#include <cstring>
#include <limits>
#include <iostream>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/pages.h"
#include "formats/files.h"
#include "run/count_command.h"
#include "run/dag_starts.h"
#include "run/foreign_runs.h"
#include "run/memory_check.h"
#include "run/resume_command.h"
#include "cli/replica_options.h"
#include "run/run_lock.h"
#include "run/run_report.h"
#include "run/stale_files.h"
#include "run/sampling.h"
#include "formats/start_graph.h"
#include "cli/walk_options.h"
#include "sampler/verified_engine.h"
#include "tempering/anneal.h"

namespace {

constexpr std::int64_t max_chains = 4096;
constexpr std::int64_t uint32_max = std::numeric_limits<std::uint32_t>::max();

struct run_options {
  sampling_job job;
  bool seed_given = false;
  replica_request replicas;
};

// Reads one numeric argument; on failure writes the message naming it.
bool read_count(const char* name, const std::string& text, std::int64_t lo,
                std::int32_t& value, std::ostream& err) {
  std::int64_t v = 0;
  if (!parse_integer(text, lo, largest_count, v)) {
    err << "ombrel: invalid " << name << " '" << text
        << "': expected an integer from " << lo << " to " << largest_count
        << std::endl;
    return false;
  }
  value = static_cast<std::int32_t>(v);
  return true;
}

bool read_arguments(const command_line& cl, run_options& o, std::ostream& err) {
  if (!read_count("n_vars", cl.positional[0], 1, o.job.n_vars, err) ||
      !read_count("n_its", cl.positional[1], 0, o.job.n_its, err) ||
      !read_count("n_samples", cl.positional[2], 0, o.job.n_samples, err)) {
    return false;
  }
  o.job.path = cl.positional[3];
  // A checkpoint holds the path on a line of its own.
  if (o.job.path.find('\n') != std::string::npos) {
    err << "ombrel: the path holds a line end: no checkpoint could record it, so the run "
           "could never be resumed"
        << std::endl;
    return false;
  }
  return true;
}

// Reads the value of `option` into `value` when it is given; on failure
// sets `error` to the message naming it.
bool read_option(const command_line& cl, std::string_view option, std::int64_t lo,
                 std::int64_t hi, std::int64_t& value, std::string& error) {
  if (!cl.has(option)) return false;
  if (!parse_integer(cl.value(option), lo, hi, value)) {
    error = "invalid " + std::string(option) + " '" + cl.value(option) +
            "': expected an integer from " + std::to_string(lo) + " to " +
            std::to_string(hi);
  }
  return error.empty();
}

// The options' own values, checked before --help and --version are served.
std::string read_options(const command_line& cl, run_options& o) {
  if (!cl.error.empty()) return cl.error;
  o.job.verify = cl.has("--verify");
  std::string error;
  std::int64_t v = 0;
  if (read_option(cl, "--seed", 0, uint32_max, v, error)) {
    o.job.seed = static_cast<std::uint32_t>(v);
    o.seed_given = true;
  }
  if (read_option(cl, "--chains", 1, max_chains, v, error)) {
    o.job.chains = static_cast<std::uint32_t>(v);
    o.job.name_chains = true;
  }
  if (read_option(cl, "--threads", 1, max_chains, v, error)) {
    o.job.threads = static_cast<unsigned>(v);
  }
  if (read_option(cl, "--chain", 0, uint32_max, v, error)) {
    o.job.first_chain = static_cast<std::uint32_t>(v);
    o.job.name_chains = true;
  }
  o.job.trace = cl.has("--trace");
  o.job.samples = !cl.has("--no-samples");
  if (cl.has("--samples")) {
    const std::string& format = cl.value("--samples");
    if (format == "digraph6") {
      o.job.digraph6 = true;
    } else if (format != "rnet") {
      error = "invalid --samples '" + format + "': expected rnet or digraph6";
    }
  }
  o.job.resume = cl.has("--resume");
  // Only a terminal shows a line redrawn in place; a log would fill with it.
  o.job.progress_line = !cl.has("--quiet") && isatty(STDERR_FILENO) == 1;
  if (error.empty()) error = read_walk_limits(cl, o.job.limits);
  if (error.empty()) error = read_replica_request(cl, o.replicas);
  if (error.empty() && !o.job.samples && !o.job.trace) {
    error = "--no-samples writes nothing without --trace";
  }
  if (error.empty() && cl.has("--samples") && !o.job.samples) {
    error = "--samples chooses how samples are written and --no-samples writes none: give one "
            "of them";
  }
  if (error.empty() && cl.has("--chain") && cl.has("--chains")) {
    error = "--chain runs one chain and --chains several: give one of them";
  }
  return error;
}

const char* signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "a signal";
}

}  // namespace

int run_ombrel(int argc, const char* const* argv, std::ostream& out,
               std::ostream& err) {
  // The number of classes: another mode.
  if (asks_for_count(argc, argv)) return run_count_command(argc, argv, out, err);
  const program_page& page = ombrel_page();
  const command_line cl = read_command_line(argc, argv, accepted_options(page));
  run_options o;
  const std::string option_error = read_options(cl, o);
  if (option_error.empty() && serve_help_or_version(cl, page, out)) return 0;
  out << "Running Tessivar" << std::endl;
  const auto start = std::chrono::steady_clock::now();
  if (!option_error.empty()) {
    err << "ombrel: " << option_error << '\n' << usage_text(page) << std::flush;
    return 2;
  }
  if (cl.positional.size() != 4) {
    out << "Wrong number of arguments: \n ombrel n_vars n_its n_samples path"
        << std::endl;
    return 2;
  }
  if (!read_arguments(cl, o, err)) {
    err << usage_text(page) << std::flush;
    return 2;
  }
  if (!o.seed_given) o.job.seed = std::random_device{}();
  out << "number of nodes " << o.job.n_vars
      << " number of iterations for each sample: " << o.job.n_its
      << " for a total of " << o.job.n_samples << " samples" << std::endl;
  out << "Saving files in : " << o.job.path << std::endl;
  out << "Seed: " << o.job.seed << std::endl;
  if (cl.has("--chains")) out << "Chains: 0-" << o.job.chains - 1 << std::endl;
  if (cl.has("--chain")) out << "Chain: " << o.job.first_chain << std::endl;
  print_walk_limits(cl, out);
  if (cl.has("--start")) out << "Start: " << cl.value("--start") << std::endl;
  o.job.replicas = resolve_ladder(o.replicas, o.job.n_vars);
  o.job.anneal = o.replicas.anneal;
  if (o.job.anneal) {
    out << "Anneal: edge weight from " << anneal_start_weight << " to 1 over the first quarter"
        << std::endl;
  }
  // One task of a job array (--chain I) keeps a record of its own.
  const std::string record_name = run_record_file_name(
      o.job.path, o.job.n_vars, o.job.n_its,
      cl.has("--chain") ? std::optional<std::uint32_t>(o.job.first_chain) : std::nullopt);
  if (o.job.replicas.on()) {
    print_ladder(o.job.replicas, o.replicas, record_name, out);
  }
  const auto copies = static_cast<unsigned>(std::max<std::size_t>(1, o.job.replicas.weights.size()));
  // Every copy of every chain that runs at once, and the threads they walk on.
  const unsigned threads = threads_to_run(o.job) * (o.job.replicas.on() ? copy_threads(o.job) : 1);
  const std::string memory_problem =
      check_memory(o.job.n_vars, o.job.verify, usable_memory(threads), threads_to_run(o.job),
                   copies);
  if (!memory_problem.empty()) {
    err << "ombrel: " << memory_problem << std::endl;
    return 1;
  }
  if (const file_result r = check_output_prefix(o.job.path); !r.ok()) {
    // Named by the first file the run would write, its record.
    err << "ombrel: " << file_problem(r, record_name) << std::endl;
    return 1;
  }
  start_read start_graph;
  // --start random-dag: each chain and copy draws its own start as it begins.
  if (cl.has("--start") && names_dag_start(cl.value("--start"))) {
    o.job.dag_start.emplace();
    std::string problem = read_dag_start(cl.value("--start"), *o.job.dag_start);
    if (problem.empty() && o.job.limits.bounded()) {
      problem = "--start random-dag takes no --max-degree, --max-parents or --max-edges: "
                "its graphs keep no bound";
    }
    if (!problem.empty()) {
      err << "ombrel: " << problem << '\n' << usage_text(page) << std::flush;
      return 2;
    }
  } else if (cl.has("--start")) {
    try {
      start_graph = read_start_graph(cl.value("--start"), o.job.n_vars, o.job.limits);
    } catch (const std::bad_alloc&) {
      err << "ombrel: not enough memory for " << o.job.n_vars << " nodes" << std::endl;
      return 1;
    }
    if (!start_graph.error.empty()) {
      err << "ombrel: " << start_graph.error << std::endl;
      return 2;
    }
    o.job.start = &start_graph.graph;
  }
  // Taken before any checkpoint is read: another run may be writing them.
  const run_lock::taken names =
      run_lock::take(lock_file_name(o.job.path, o.job.n_vars, o.job.n_its), o.job.name_chains,
                     o.job.first_chain, o.job.chains);
  if (!names.lock) {
    err << names.error << std::endl;
    return 1;
  }
  if (o.job.name_chains) {
    const std::string taken = independent_run_over(o.job.path, o.job.n_vars, o.job.n_its,
                                                   o.job.first_chain, o.job.chains);
    if (!taken.empty()) {
      err << taken << std::endl;
      return 1;
    }
  }
  // Ours now: no other run can be writing them.
  remove_stale_temporaries(o.job, out);
  const resume_plan plan = plan_resume(o.job);
  if (!plan.error.empty()) {
    err << "ombrel: " << plan.error << std::endl;
    return 2;
  }
  for (const std::string& note : plan.notes) out << note << '\n';
  out.flush();
  remove_earlier_files(o.job, plan.starts, out);
  // A sample removed after its checkpoint counted it cannot be walked to
  // again (one that failed is not counted: see chain_runner.h).
  for (const std::string& name : plan.missing) {
    err << "ombrel: " << name << " is missing: the checkpoint counts it as written, and "
        << "the walk is past it; the run ends with status 1" << std::endl;
  }
  run_record record;
  record.version = OMBREL_VERSION;
  record.command.assign(argv, argv + argc);
  record.job = &o.job;
  record.seed_drawn = !o.seed_given;
  if (o.job.replicas.on()) record.ladder_by = ladder_source(o.replicas);
  if (cl.has("--start")) record.start_file = cl.value("--start");
  record.started = utc_now();
  // Written first, so that a run stopped on the way is described too.
  const auto record_failed = [&] {
    const file_result r = write_run_record(record_name, record);
    if (!r.ok()) {
      err << "Cannot write the output file. " << record_name << ": " << std::strerror(r.error)
          << std::endl;
    }
    return !r.ok();
  };
  bool failed_record = record_failed();
  try {
    int status = sample_chains(o.job, plan.starts, out, err, start, record.chains);
    if (status == 0 && !plan.missing.empty()) status = 1;
    record.finished = utc_now();
    record.exit_status = status < 128 && failed_record ? 1 : status;
    failed_record |= record_failed();
    if (status < 128 && failed_record) status = 1;
    if (status >= 128) {
      err << "ombrel: stopped by " << signal_name(status - 128)
          << "; to resume, run in the same folder:\n"
          << resume_command(argc, argv, o.job.resume) << std::endl;
    } else {
      const bool resumable = std::any_of(record.chains.begin(), record.chains.end(),
                                         [](const chain_outcome& c) {
                                           return c.state == "not complete, a file failed";
                                         });
      if (resumable) {
        err << "ombrel: a file failed; once it can be written, resume in the same folder:\n"
            << resume_command(argc, argv, o.job.resume) << std::endl;
      }
      out << done_line(o.job, record.chains,
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                           .count())
          << std::endl;
      if (const std::string trips = round_trips_line(o.job, record.chains); !trips.empty()) {
        out << trips << std::endl;
      }
    }
    return status;
  } catch (const std::bad_alloc&) {
    err << "ombrel: not enough memory for " << o.job.n_vars << " nodes" << std::endl;
    return 1;
  } catch (const std::runtime_error& e) {
    // An engine disagreement, or a checkpoint changed while the run went on.
    err << "ombrel: " << e.what() << std::endl;
    return 1;
  }
}
