#include "run/run.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/ombrel_front.h"
#include "cli/pages.h"
#include "cli/replica_options.h"
#include "cli/walk_options.h"
#include "formats/files.h"
#include "formats/run_record.h"
#include "formats/start_graph.h"
#include "run/count_command.h"
#include "run/dag_starts.h"
#include "run/services/foreign_runs.h"
#include "run/services/memory_check.h"
#include "run/resume_command.h"
#include "run/resume_plan.h"
#include "run/services/run_lock.h"
#include "cli/console/run_report.h"
#include "run/sampling.h"
#include "run/stale_files.h"
#include "sampler/tempering/anneal.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Each step below either lets the run go on (nullopt) or ends it with the
// exit status it returns, having said why.
using step_result = std::optional<int>;

// A bad command line: the message and the usage, status 2.
int usage_problem(const std::string& problem, std::ostream& err) {
  return usage_failure(ombrel_page(), problem, err);
}

// The options' problem found before the banner, the count of arguments
// and the arguments themselves.
step_result check_command_line(const command_line& cl, const std::string& option_error,
                               ombrel_request& rq, std::ostream& err) {
  if (!option_error.empty()) return usage_problem(option_error, err);
  if (cl.positional.size() != 4) {
    err << wrong_argument_count << std::endl;
    return 2;
  }
  if (std::string problem = read_ombrel_arguments(cl, rq); !problem.empty()) {
    return usage_problem(problem, err);
  }
  return std::nullopt;
}

// One task of a job array (--chain I) keeps a record of its own.
std::string record_name_of(const command_line& cl, const sampling_job& job) {
  return run_record_file_name(
      job.path, job.n_vars, job.n_its,
      cl.has("--chain") ? std::optional<std::uint32_t>(job.first_chain) : std::nullopt);
}

// Draws the seed not given, resolves the ladder for n_vars and says what
// the run will do.
void announce_run(const command_line& cl, ombrel_request& rq, const std::string& record_name,
                  std::ostream& out) {
  sampling_job& job = rq.job;
  if (!rq.seed_given) job.seed = std::random_device{}();
  out << "number of nodes " << job.n_vars << " number of iterations for each sample: "
      << job.n_its << " for a total of " << job.n_samples << " samples" << std::endl;
  out << "Saving files in : " << job.path << std::endl;
  out << "Seed: " << job.seed << std::endl;
  if (cl.has("--chains")) out << "Chains: 0-" << job.chains - 1 << std::endl;
  if (cl.has("--chain")) out << "Chain: " << job.first_chain << std::endl;
  print_walk_limits(cl, out);
  if (cl.has("--start")) out << "Start: " << cl.value("--start") << std::endl;
  job.replicas = resolve_ladder(rq.replicas, job.n_vars);
  job.anneal = rq.replicas.anneal;
  if (job.anneal) {
    out << "Anneal: edge weight from " << anneal_start_weight << " to 1 over the first quarter"
        << std::endl;
  }
  if (job.replicas.on()) print_ladder(job.replicas, rq.replicas, record_name, out);
}

// Memory for every copy of every chain that runs at once, and a folder the
// files can go to.
step_result check_room(const sampling_job& job, const std::string& record_name,
                       std::ostream& err) {
  const auto copies = static_cast<unsigned>(std::max<std::size_t>(1, job.replicas.weights.size()));
  const unsigned threads = threads_to_run(job) * (job.replicas.on() ? copy_threads(job) : 1);
  const std::string memory_problem =
      check_memory(job.n_vars, job.verify, usable_memory(threads), threads_to_run(job), copies);
  if (!memory_problem.empty()) {
    err << "ombrel: " << memory_problem << std::endl;
    return 1;
  }
  if (const file_result r = check_output_prefix(job.path); !r.ok()) {
    // Named by the first file the run would write, its record.
    err << "ombrel: " << file_problem(r, record_name) << std::endl;
    return 1;
  }
  return std::nullopt;
}

// --start: a graph read from its file into `graph`, which the job then
// points to, or random-dag, from which each chain and copy draws its own
// start as it begins.
step_result read_start(const command_line& cl, sampling_job& job, start_read& graph,
                       std::ostream& err) {
  if (!cl.has("--start")) return std::nullopt;
  const std::string& start = cl.value("--start");
  if (names_dag_start(start)) {
    job.dag_start.emplace();
    std::string problem = read_dag_start(start, *job.dag_start);
    if (problem.empty() && job.limits.bounded()) {
      problem = "--start random-dag takes no --max-degree, --max-parents or --max-edges: "
                "its graphs keep no bound";
    }
    if (!problem.empty()) return usage_problem(problem, err);
    return std::nullopt;
  }
  try {
    graph = read_start_graph(start, job.n_vars, job.limits);
  } catch (const std::bad_alloc&) {
    err << "ombrel: not enough memory for " << job.n_vars << " nodes" << std::endl;
    return 1;
  }
  if (!graph.error.empty()) {
    err << "ombrel: " << graph.error << std::endl;
    return 2;
  }
  job.start = &graph.graph;
  return std::nullopt;
}

// Takes the lock on the run's names, before any checkpoint is read:
// another run may be writing them. Chains named by number must not be an
// independent run's either.
step_result take_names(const sampling_job& job, std::optional<run_lock>& lock,
                       std::ostream& err) {
  run_lock::taken names = run_lock::take(lock_file_name(job.path, job.n_vars, job.n_its),
                                         job.name_chains, job.first_chain, job.chains);
  if (!names.lock) {
    err << names.error << std::endl;
    return 1;
  }
  lock.emplace(std::move(*names.lock));
  if (job.name_chains) {
    const std::string taken =
        independent_run_over(job.path, job.n_vars, job.n_its, job.first_chain, job.chains);
    if (!taken.empty()) {
      err << taken << std::endl;
      return 1;
    }
  }
  return std::nullopt;
}

// With the names ours (no other run can be writing them): clears what an
// earlier run left, and plans where each chain starts.
step_result prepare_files(const sampling_job& job, resume_plan& plan, std::ostream& out,
                          std::ostream& err) {
  remove_stale_temporaries(job, out);
  plan = plan_resume(job);
  if (!plan.error.empty()) {
    err << "ombrel: " << plan.error << std::endl;
    return 2;
  }
  for (const std::string& note : plan.notes) out << note << '\n';
  out.flush();
  remove_earlier_files(job, plan.starts, out);
  // A sample removed after its checkpoint counted it cannot be walked to
  // again (one that failed is not counted: see chain_runner.h).
  for (const std::string& name : plan.missing) {
    err << "ombrel: " << name << " is missing: the checkpoint counts it as written, and "
        << "the walk is past it; the run ends with status 1" << std::endl;
  }
  return std::nullopt;
}

// The record as it stands before the walk.
run_record first_record(int argc, const char* const* argv, const command_line& cl,
                        const ombrel_request& rq) {
  run_record record;
  record.version = OMBREL_VERSION;
  record.command.assign(argv, argv + argc);
  record.job = &rq.job;
  record.seed_drawn = !rq.seed_given;
  if (rq.job.replicas.on()) record.ladder_by = ladder_source(rq.replicas);
  if (cl.has("--start")) record.start_file = cl.value("--start");
  record.started = utc_now();
  return record;
}

// Writes the record; true when that failed, and said so.
bool record_failed(const std::string& record_name, const run_record& record, std::ostream& err) {
  const file_result r = write_run_record(record_name, record);
  if (!r.ok()) {
    err << "Cannot write the output file. " << record_name << ": " << std::strerror(r.error)
        << std::endl;
  }
  return !r.ok();
}

const char* signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "a signal";
}

// What the console says once the walk has ended with `status`: how to
// resume a run stopped or cut by a failed file, else the closing lines.
void report_end(int status, int argc, const char* const* argv, const sampling_job& job,
                const std::vector<chain_outcome>& chains, clock_type::time_point started,
                std::ostream& out, std::ostream& err) {
  if (status >= 128) {
    err << "ombrel: stopped by " << signal_name(status - 128)
        << "; to resume, run in the same folder:\n"
        << resume_command(argc, argv, job.resume) << std::endl;
    return;
  }
  const bool resumable = std::any_of(chains.begin(), chains.end(), [](const chain_outcome& c) {
    return c.state == "not complete, a file failed";
  });
  if (resumable) {
    err << "ombrel: a file failed; once it can be written, resume in the same folder:\n"
        << resume_command(argc, argv, job.resume) << std::endl;
  }
  out << done_line(job, chains,
                   std::chrono::duration<double>(clock_type::now() - started).count())
      << std::endl;
  if (const std::string trips = round_trips_line(job, chains); !trips.empty()) {
    out << trips << std::endl;
  }
}

// Walks every chain between the record written first, so that a run
// stopped on the way is described too, and the record of how it ended.
int sample_and_record(int argc, const char* const* argv, const command_line& cl,
                      const ombrel_request& rq, const resume_plan& plan,
                      const std::string& record_name, clock_type::time_point started,
                      std::ostream& out, std::ostream& err) {
  const sampling_job& job = rq.job;
  run_record record = first_record(argc, argv, cl, rq);
  bool failed_record = record_failed(record_name, record, err);
  try {
    int status = sample_chains(job, plan.starts, out, err, started, record.chains);
    if (status == 0 && !plan.missing.empty()) status = 1;
    record.finished = utc_now();
    record.exit_status = status < 128 && failed_record ? 1 : status;
    failed_record |= record_failed(record_name, record, err);
    if (status < 128 && failed_record) status = 1;
    report_end(status, argc, argv, job, record.chains, started, out, err);
    return status;
  } catch (const std::bad_alloc&) {
    err << "ombrel: not enough memory for " << job.n_vars << " nodes" << std::endl;
    return 1;
  } catch (const std::runtime_error& e) {
    // An engine disagreement, or a checkpoint changed while the run went on.
    err << "ombrel: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace

int run_ombrel(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // The number of classes: another mode.
  if (asks_for_count(argc, argv)) return run_count_command(argc, argv, out, err);
  const command_line cl = read_command_line(argc, argv, accepted_options(ombrel_page()));
  ombrel_request rq;
  const std::string option_error = read_ombrel_options(cl, rq);
  if (option_error.empty() && serve_help_or_version(cl, ombrel_page(), out)) return 0;
  out << "Running Tessivar" << std::endl;
  const clock_type::time_point started = clock_type::now();
  if (const step_result s = check_command_line(cl, option_error, rq, err)) return *s;
  const std::string record_name = record_name_of(cl, rq.job);
  announce_run(cl, rq, record_name, out);
  if (const step_result s = check_room(rq.job, record_name, err)) return *s;
  start_read start_graph;
  if (const step_result s = read_start(cl, rq.job, start_graph, err)) return *s;
  std::optional<run_lock> lock;
  if (const step_result s = take_names(rq.job, lock, err)) return *s;
  resume_plan plan;
  if (const step_result s = prepare_files(rq.job, plan, out, err)) return *s;
  return sample_and_record(argc, argv, cl, rq, plan, record_name, started, out, err);
}
