#include "run/run.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <stdexcept>
#include <vector>
#include <chrono>
#include <cstring>
#include <iostream>
#include <new>
#include <random>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "formats/files.h"
#include "run/memory_check.h"
#include "cli/replica_options.h"
#include "run/replica_sampling.h"
#include "run/run_lock.h"
#include "run/stale_files.h"
#include "run/sampling.h"
#include "formats/start_graph.h"
#include "cli/walk_options.h"
#include "sampler/verified_engine.h"

namespace {

constexpr std::string_view usage_line =
    "usage: ombrel [--seed S] [--verify] [--chains K [--threads T] | --chain I]\n"
    "              [--trace [--no-samples]] [--resume] [--start FILE] [--quiet]\n"
    "              [--max-degree D] [--max-parents P] [--max-edges M]\n"
    "              [--edge-weight W]\n"
    "              [--replicas R [--min-weight W] | --ladder LIST] [--swap-every K]\n"
    "              [--anneal]\n"
    "              n_vars n_its n_samples path";

constexpr std::string_view help_template =
    R"(usage: ombrel [--seed S] [--verify] [--chains K [--threads T] | --chain I]
              [--trace [--no-samples]] [--resume] [--start FILE] [--quiet]
              [--max-degree D] [--max-parents P] [--max-edges M]
              [--edge-weight W]
              [--replicas R [--min-weight W] | --ladder LIST] [--swap-every K]
              [--anneal]
              n_vars n_its n_samples path

Draws random graphs over n_vars nodes (each pair of nodes joined by nothing,
an arrow or a line) by a random walk that keeps only valid graphs, and writes
one sample every n_its iterations.

arguments:
  n_vars      number of nodes, an integer from 1 up
  n_its       iterations of the walk per sample, an integer from 0 up
  n_samples   number of samples, an integer from 0 up
  path        prefix of every output file name, used verbatim (a directory
              must end with its separator, as in out/)
Numbers are plain decimal integers: digits only, no sign, blank or leading
zero.

options (anywhere among the arguments, each at most once; -- ends them):
  --seed S    seed of the random generator, 0 to 4294967295; without it a
              fresh seed is drawn; either way it is printed as "Seed: S"
  --verify    check the fast engine against the reference engine on every
              proposal; stop at the first disagreement
  --chains K  run chains 0 to K-1 (K up to 4096) side by side, each from the
              empty graph (or --start's) with its own random stream
  --threads T run at most T chains at once (default: one per hardware thread)
  --chain I   run chain I alone, as one task of a job array; chain I writes
              the same files whether it runs alone or among others
  --trace     also write the measures of every sample (edges, components,
              DAG model, ...) to a trace file, one CSV row per sample
  --no-samples  with --trace: write no sample files
  --resume    continue each chain from its checkpoint, left by a run of the
              same other arguments that was stopped; a chain without one
              starts afresh. The files are those of a run never stopped
              (with --replicas, the exchange files too)
  --start FILE  begin each chain from the graph of FILE, a sample file as
              ombrel writes them, instead of the empty graph (with --resume:
              each chain without a checkpoint)
  --quiet     draw no progress line (drawn on standard error when it is a
              terminal: samples done, iterations per second, acceptance,
              time spent and left)

bounds and weight of the walk (a graph the walk moves to must keep them):
{WALK}
replica exchange (copies of each chain at lower edge weights hand sparse
graphs up to the walk sampled, which leaves the dense parts of lines that
trap it beyond about a dozen nodes; see the README):
{REPLICAS}
  --help      show this text
  --version   show the version

output:
  pathVorn.n<n_vars>.it<n_its>.sample<s>.rNet   sample s, a 0/1 matrix
  pathTessivarSummary.n<n_vars>.i<n_its>.txt    acceptance ratio and time
  pathTrace.n<n_vars>.i<n_its>.csv              with --trace: the measures
  pathCheckpoint.n<n_vars>.i<n_its>.txt         where the walk stands (with
                                                --replicas: every copy), kept
                                                up to date while it runs and
                                                removed once it is complete
  pathLock.n<n_vars>.i<n_its>.lock              locked while a run writes;
                                                the last run out removes it
  pathExchange.n<n_vars>.i<n_its>.csv           with --replicas: how often
                                                neighbouring copies exchanged
  with --chains or --chain, each chain k writes its own files, with
  .chain<k> before .sample<s>, .txt and .csv

On SIGINT or SIGTERM every chain writes its checkpoint and stops; standard
error says where, and gives the command that resumes the run.

A run that would write files another run is writing stops at once.

exit status:
  0  all files written
  1  an output file of any chain could not be opened or written, another
     run is writing the same files, not enough memory (the machine's
     available memory, the cgroup's limit or ulimit -v, whichever is
     smallest), or (with --verify) the engines disagree
  2  bad command line, a --start file the walk cannot begin from, or (with
     --resume) a bad checkpoint or trace
  130  stopped by SIGINT, 143 by SIGTERM: every chain wrote its checkpoint
)";

constexpr std::array<option_spec, 10> run_option_specs = {{{"--seed", "a value"},
                                                 {"--verify", ""},
                                                 {"--chains", "a number of chains"},
                                                 {"--threads", "a number of threads"},
                                                 {"--chain", "a chain number"},
                                                 {"--trace", ""},
                                                 {"--no-samples", ""},
                                                 {"--resume", ""},
                                                 {"--start", "a sample file"},
                                                 {"--quiet", ""}}};

// The help text with the walk's options in their place.
std::string help_text() {
  std::string text(help_template);
  const std::string_view mark = "{WALK}\n";
  text.replace(text.find(mark), mark.size(), walk_options_help);
  const std::string_view replicas = "{REPLICAS}\n";
  text.replace(text.find(replicas), replicas.size(), replica_options_help);
  return text;
}

// The run's own options and those of the walk.
std::vector<option_spec> all_options() {
  std::vector<option_spec> all(run_option_specs.begin(), run_option_specs.end());
  all.insert(all.end(), walk_option_specs.begin(), walk_option_specs.end());
  all.insert(all.end(), replica_option_specs.begin(), replica_option_specs.end());
  return all;
}

constexpr std::int64_t max_chains = 4096;
constexpr std::int64_t uint32_max = 4294967295LL;

constexpr std::int64_t int32_max = 2147483647;

struct run_options {
  sampling_job job;
  bool seed_given = false;
  replica_request replicas;
};

// Reads one numeric argument; on failure writes the message naming it.
bool read_count(const char* name, const std::string& text, std::int64_t lo,
                std::int32_t& value, std::ostream& err) {
  std::int64_t v = 0;
  if (!parse_integer(text, lo, int32_max, v)) {
    err << "ombrel: invalid " << name << " '" << text
        << "': expected an integer from " << lo << " to " << int32_max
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
  o.job.resume = cl.has("--resume");
  // Only a terminal shows a line redrawn in place; a log would fill with it.
  o.job.progress_line = !cl.has("--quiet") && isatty(STDERR_FILENO) == 1;
  if (error.empty()) error = read_walk_limits(cl, o.job.limits);
  if (error.empty()) error = read_replica_request(cl, o.replicas);
  if (error.empty() && !o.job.samples && !o.job.trace) {
    error = "--no-samples writes nothing without --trace";
  }
  if (error.empty() && cl.has("--chain") && cl.has("--chains")) {
    error = "--chain runs one chain and --chains several: give one of them";
  }
  return error;
}

// `text` as one word for a POSIX shell: as it is when nothing in it is
// special, else in single quotes.
std::string shell_word(std::string_view text) {
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_./=:,+@%-") == std::string_view::npos;
  if (plain) return std::string(text);
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  word += '\'';
  return word;
}

// The command that resumes this run: its own arguments with --resume
// first, so that it stays an option even after a "--".
std::string resume_command(int argc, const char* const* argv, bool resumed) {
  std::string command = shell_word(argc > 0 ? argv[0] : "ombrel");
  if (!resumed) command += " --resume";
  for (int i = 1; i < argc; ++i) {
    command += ' ';
    command += shell_word(argv[i]);
  }
  return command;
}

const char* signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "a signal";
}

}  // namespace

int run_ombrel(int argc, const char* const* argv, std::ostream& out,
               std::ostream& err) {
  const command_line cl = read_command_line(argc, argv, all_options());
  run_options o;
  const std::string option_error = read_options(cl, o);
  if (option_error.empty() && serve_help_or_version(cl, "ombrel", help_text(), out)) return 0;
  out << "Running Tessivar" << std::endl;
  const auto start = std::chrono::steady_clock::now();
  if (!option_error.empty()) {
    err << "ombrel: " << option_error << '\n' << usage_line << std::endl;
    return 2;
  }
  if (cl.positional.size() != 4) {
    out << "Wrong number of arguments: \n ombrel n_vars n_its n_samples path"
        << std::endl;
    return 2;
  }
  if (!read_arguments(cl, o, err)) {
    err << usage_line << std::endl;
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
  if (o.job.anneal) out << "Anneal: edge weight from 0.05 to 1 over the first quarter" << std::endl;
  if (o.job.replicas.on()) {
    print_ladder(o.job.replicas, o.replicas, out);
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
    err << "Cannot open the output file. " << o.job.path << "...: " << std::strerror(r.error)
        << std::endl;
    return 1;
  }
  start_read start_graph;
  if (cl.has("--start")) {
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
  // Ours now: no other run can be writing them.
  remove_stale_temporaries(o.job, out);
  std::string resume_error;
  const std::vector<chain_start> starts = plan_resume(o.job, resume_error);
  if (!resume_error.empty()) {
    err << "ombrel: " << resume_error << std::endl;
    return 2;
  }
  try {
    const int status = sample_chains(o.job, starts, out, err, start);
    if (status >= 128) {
      err << "ombrel: stopped by " << signal_name(status - 128)
          << "; to resume, run in the same folder:\n"
          << resume_command(argc, argv, o.job.resume) << std::endl;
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
