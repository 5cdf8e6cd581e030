#include <iostream>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "../sampler/sampler.h"
#include "driver.h"
#include "memory.h"

namespace {

constexpr std::string_view version = "0.1.0";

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

options (before the arguments):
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

constexpr std::int64_t int32_max = 2147483647;

struct parsed_command {
  run_options options;
  bool help = false;
  bool version = false;
  std::string error;  // a bad option; empty when the options are fine
  std::vector<const char*> positional;
};

parsed_command parse_command(int argc, const char* const* argv) {
  parsed_command p;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.substr(0, 2) != "--") break;
    if (arg == "--help") {
      p.help = true;
    } else if (arg == "--version") {
      p.version = true;
    } else if (arg == "--verify") {
      p.options.verify = true;
    } else if (arg == "--seed") {
      std::int64_t seed = 0;
      if (i + 1 >= argc) {
        if (p.error.empty()) p.error = "option --seed needs a value";
      } else if (!parse_integer(argv[++i], 0, 4294967295LL, seed)) {
        if (p.error.empty()) {
          p.error = "invalid --seed '" + std::string(argv[i]) +
                    "': expected an integer from 0 to 4294967295";
        }
      } else {
        p.options.seed = static_cast<std::uint32_t>(seed);
        p.options.seed_given = true;
      }
    } else if (p.error.empty()) {
      p.error = "unknown option '" + std::string(arg) + "'";
    }
  }
  for (; i < argc; ++i) p.positional.push_back(argv[i]);
  return p;
}

// Reads one numeric argument; on failure writes the message naming it.
bool read_count(const char* name, const char* text, std::int64_t lo,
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

bool read_arguments(const parsed_command& p, run_options& o, std::ostream& err) {
  o = p.options;
  if (!read_count("n_vars", p.positional[0], 1, o.n_vars, err) ||
      !read_count("n_its", p.positional[1], 0, o.n_its, err) ||
      !read_count("n_samples", p.positional[2], 0, o.n_samples, err)) {
    return false;
  }
  o.path = p.positional[3];
  return true;
}

// Reports a failed file; returns true when it did fail.
bool report(file_status status, const std::string& name, bool name_on_open,
            std::ostream& err) {
  switch (status) {
    case file_status::ok:
      return false;
    case file_status::cannot_open:
      err << "Cannot open the output file." << (name_on_open ? name : "")
          << std::endl;
      return true;
    case file_status::cannot_write:
      err << "Cannot write the output file." << name << std::endl;
      return true;
  }
  return true;
}

int sample_and_write(const run_options& o, std::ostream& out, std::ostream& err,
                     std::chrono::steady_clock::time_point start) {
  graph_matrix graph = make_matrix(o.n_vars);
  std::mt19937 gen(o.seed);
  std::int64_t success_count = 0;
  bool failed = false;
  // 64-bit, so that the loop also ends after n_samples = 2147483647.
  for (std::int64_t s = 1; s <= o.n_samples; ++s) {
    if (o.verify) {
      run_chain_verified(success_count, graph, o.n_its, gen);
    } else {
      run_chain_fast(success_count, graph, o.n_its, gen);
    }
    const std::string name = sample_file_name(o.path, o.n_vars, o.n_its, s);
    failed |= report(write_sample_file(name, graph), name, false, err);
    if (s % 100 == 0) out << s << " Samples=>Done" << std::endl;
  }
  const std::string name = summary_file_name(o.path, o.n_vars, o.n_its);
  failed |= report(write_summary_file(name, success_count, o.n_samples, o.n_its,
                                      start),
                   name, true, err);
  return failed ? 1 : 0;
}

}  // namespace

int run_ombrel(int argc, const char* const* argv, std::ostream& out,
               std::ostream& err) {
  const parsed_command p = parse_command(argc, argv);
  if (p.help) {
    out << help_text << std::flush;
    return 0;
  }
  if (p.version) {
    out << "ombrel " << version << std::endl;
    return 0;
  }
  out << "Running Tessivar" << std::endl;
  const auto start = std::chrono::steady_clock::now();
  if (!p.error.empty()) {
    err << "ombrel: " << p.error << '\n' << usage_line << std::endl;
    return 2;
  }
  if (p.positional.size() != 4) {
    out << "Wrong number of arguments: \n ombrel n_vars n_its n_samples path"
        << std::endl;
    return 2;
  }
  run_options o;
  if (!read_arguments(p, o, err)) {
    err << usage_line << std::endl;
    return 2;
  }
  if (!o.seed_given) o.seed = std::random_device{}();
  node_count = o.n_vars;
  out << "number of nodes " << o.n_vars
      << " number of iterations for each sample: " << o.n_its
      << " for a total of " << o.n_samples << " samples" << std::endl;
  out << "Saving files in : " << o.path << std::endl;
  out << "Seed: " << o.seed << std::endl;
  const std::string memory_problem = check_memory(o.n_vars, o.verify);
  if (!memory_problem.empty()) {
    err << "ombrel: " << memory_problem << std::endl;
    return 1;
  }
  try {
    return sample_and_write(o, out, err, start);
  } catch (const std::bad_alloc&) {
    err << "ombrel: not enough memory for " << o.n_vars << " nodes" << std::endl;
    return 1;
  } catch (const engine_mismatch& e) {
    err << "ombrel: " << e.what() << std::endl;
    return 1;
  }
}
