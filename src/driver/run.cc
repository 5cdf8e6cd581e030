/*
 * Turns the command line into a complete run and an exit status. run_ombrel reads the options,
 * serves help and version, checks the arguments, settles the seed and checks the memory, in that
 * order; each step can end the run except the seed. sample_from_empty_graph then builds the
 * engine, and sample_and_write walks it, writing one file per sample and a summary at the end. Bad
 * command lines return 2; file, memory and engine failures return 1.
 */
#include "driver/run.h"

#include <array>
#include <chrono>
#include <iostream>
#include <new>
#include <random>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "driver/files.h"
#include "driver/memory_check.h"
#include "graph/packed_graph.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"
#include "sampler/verified_engine.h"

namespace {

constexpr std::string_view usage_line =
    "usage: ombrel [--seed S] [--verify] n_vars n_its n_samples path";

constexpr std::string_view help_text =
    R"(usage: ombrel [--seed S] [--verify] n_vars n_its n_samples path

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
  --help      show this text
  --version   show the version

output:
  pathVorn.n<n_vars>.it<n_its>.sample<s>.rNet   sample s, a 0/1 matrix
  pathTessivarSummary.n<n_vars>.i<n_its>.txt    acceptance ratio and time

exit status:
  0  all files written
  1  an output file could not be opened or written, not enough memory, or
     (with --verify) the engines disagree
  2  bad command line
)";

// --help and --version are not listed here; they arrive as cl.help and cl.version.
constexpr std::array<option_spec, 2> options = {{{"--seed", "a value"}, {"--verify", ""}}};

// The upper limit for the three counts, which keeps the narrowing cast in read_count lossless.
constexpr std::int64_t int32_max = 2147483647;

// Filled in stages: read_options sets the seed and verify, read_arguments the counts and path, and
// run_ombrel draws a seed if none was given. seed_given is separate because 0 is a valid seed.
struct run_options {
  std::int32_t n_vars = 0;
  std::int32_t n_its = 0;
  std::int32_t n_samples = 0;
  std::string path;
  std::uint32_t seed = 0;
  bool seed_given = false;
  bool verify = false;
};

// Reads one numeric argument; on failure writes the message naming it.
bool read_count(const char* name, const std::string& text, std::int64_t lo,
                std::int32_t& value, std::ostream& err) {
  // Parsed in 64 bits and then range-checked, so 2147483648 is refused instead of wrapping to a
  // negative count. On failure the caller's value stays as it was.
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

// Needs four positional arguments, which run_ombrel checks beforehand. The chain of || stops at
// the first bad one, so a single message is written.
bool read_arguments(const command_line& cl, run_options& o, std::ostream& err) {
  if (!read_count("n_vars", cl.positional[0], 1, o.n_vars, err) ||
      !read_count("n_its", cl.positional[1], 0, o.n_its, err) ||
      !read_count("n_samples", cl.positional[2], 0, o.n_samples, err)) {
    return false;
  }
  o.path = cl.positional[3];
  return true;
}

// The options' own values, checked before --help and --version are served.
std::string read_options(const command_line& cl, run_options& o) {
  // An error from the command line reader takes precedence over a bad seed value. An empty result
  // means that the options are fine.
  if (!cl.error.empty()) return cl.error;
  o.verify = cl.has("--verify");
  if (cl.has("--seed")) {
    std::int64_t seed = 0;
    // The largest seed exceeds a signed 32-bit integer, so it is read in 64 bits and narrowed once
    // it is known to fit.
    if (!parse_integer(cl.value("--seed"), 0, 4294967295LL, seed)) {
      return "invalid --seed '" + cl.value("--seed") +
             "': expected an integer from 0 to 4294967295";
    }
    o.seed = static_cast<std::uint32_t>(seed);
    o.seed_given = true;
  }
  return {};
}

// Writes the message for a file that failed; returns true when it did.
bool report_failure(file_status status, const std::string& name, bool name_on_open,
                    std::ostream& err) {
  switch (status) {
    case file_status::ok:
      return false;
    case file_status::cannot_open:
      // Samples pass false and leave the name out of this message; the summary passes true and
      // includes it.
      err << "Cannot open the output file." << (name_on_open ? name : "")
          << std::endl;
      return true;
    case file_status::cannot_write:
      err << "Cannot write the output file." << name << std::endl;
      return true;
  }
  // Reached only for a value outside the enumerators, which counts as a failure.
  return true;
}

// The rows a sample is written from.
const bit_matrix& adjacency(const packed_engine& e) { return e.graph.out; }
// With --verify the samples are still taken from the packed engine inside, so both modes write
// from the same kind of rows.
const bit_matrix& adjacency(const verified_engine& e) { return e.packed.graph.out; }

// One engine serves the whole run, and one generator: each sample continues
// the walk where the previous one left it.
template <walk_engine Engine>
int sample_and_write(Engine& e, const run_options& o, std::ostream& out,
                     std::ostream& err, std::chrono::steady_clock::time_point start) {
  // The standard fixes this generator's sequence for a given seed, so the printed seed is enough
  // to repeat its draws.
  std::mt19937 gen(o.seed);
  std::int64_t success_count = 0;
  bool failed = false;
  // 64-bit, so that the loop also ends after n_samples = 2147483647.
  for (std::int64_t s = 1; s <= o.n_samples; ++s) {
    run_chain(e, success_count, o.n_its, gen);
    const std::string name = sample_file_name(o.path, o.n_vars, o.n_its, s);
    // A failed file does not end the run: later samples are still tried, and the failure shows in
    // the exit status. Unlike ||, the |= evaluates its right side even when failed is already
    // true.
    failed |= report_failure(write_sample_file(name, adjacency(e)), name, false, err);
    if (s % 100 == 0) out << s << " Samples=>Done" << std::endl;
  }
  // success_count has run on over all samples, matching the n_samples * n_its that the summary
  // divides by.
  const std::string name = summary_file_name(o.path, o.n_vars, o.n_its);
  failed |= report_failure(
      write_summary_file(name, success_count, o.n_samples, o.n_its, start), name, true,
      err);
  return failed ? 1 : 0;
}

// The engines are unrelated types, so the choice is made once here and the loop is instantiated
// for each.
int sample_from_empty_graph(const run_options& o, std::ostream& out, std::ostream& err,
                            std::chrono::steady_clock::time_point start) {
  if (o.verify) {
    verified_engine e(make_matrix(o.n_vars));
    return sample_and_write(e, o, out, err, start);
  }
  packed_engine e(make_bit_graph(o.n_vars));
  return sample_and_write(e, o, out, err, start);
}

}  // namespace

int run_ombrel(int argc, const char* const* argv, std::ostream& out,
               std::ostream& err) {
  const command_line cl = read_command_line(argc, argv, options);
  run_options o;
  // Kept until the "Running" line is out. Help and version are served only when the options are
  // valid, and they print without that line.
  const std::string option_error = read_options(cl, o);
  if (option_error.empty() && cl.help) {
    out << help_text << std::flush;
    return 0;
  }
  if (option_error.empty() && cl.version) {
    out << version_line("ombrel") << std::endl;
    return 0;
  }
  out << "Running Tessivar" << std::endl;
  // Started before the checks and the allocation of the engine, so the time in the summary
  // includes them.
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
  // Printed below like a given seed, so this run can be repeated with --seed.
  if (!o.seed_given) o.seed = std::random_device{}();
  out << "number of nodes " << o.n_vars
      << " number of iterations for each sample: " << o.n_its
      << " for a total of " << o.n_samples << " samples" << std::endl;
  out << "Saving files in : " << o.path << std::endl;
  out << "Seed: " << o.seed << std::endl;
  // Must come before an engine is built, since building one fills its matrices.
  const std::string memory_problem =
      check_memory(o.n_vars, o.verify, physical_memory_bytes());
  if (!memory_problem.empty()) {
    err << "ombrel: " << memory_problem << std::endl;
    return 1;
  }
  // Allocation can still fail after the check, for instance when the physical memory is unknown
  // and reads as 0, which skips it. An exception also skips the summary, while samples already
  // written stay on disk.
  try {
    return sample_from_empty_graph(o, out, err, start);
  } catch (const std::bad_alloc&) {
    err << "ombrel: not enough memory for " << o.n_vars << " nodes" << std::endl;
    return 1;
  } catch (const engine_mismatch& e) {
    err << "ombrel: " << e.what() << std::endl;
    return 1;
  }
}
