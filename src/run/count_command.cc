/*
 * Turns the command line of a count into a count_request, checks it and hands it to count_classes
 * through run_mode_alone. Each reading step gives back its first problem as text, empty when there
 * is none, and the next step runs only while that text is empty. A bad command line ends with
 * status 2 and a bad output prefix with 1, both before a walk is made.
 */
#include "run/count_command.h"

#include <cstdint>
#include <climits>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/pages.h"
#include "formats/count_record.h"
#include "formats/files.h"
#include "run/count_run.h"
#include "run/resume_command.h"
#include "run/services/run_lock.h"

namespace {

// The options' values, or the first problem with them.
std::string read_request(const command_line& cl, count_request& rq, bool& seed_given) {
  if (!cl.error.empty()) return cl.error;
  std::string e = read_chain_run_options(cl, count_mode_page(), rq, seed_given);
  rq.resume = cl.has("--resume");
  if (e.empty() && cl.has("--target-se")) {
    if (!parse_decimal(cl.value("--target-se"), rq.target_se) || rq.target_se <= 0) {
      e = "invalid --target-se '" + cl.value("--target-se") +
          "': expected a standard error above 0, as in 0.01";
    }
  }
  return e;
}

std::string read_arguments(const command_line& cl, count_request& rq) {
  return read_nodes_and_path(cl, count_mode_page(), rq.n_vars, rq.path);
}

}  // namespace

bool asks_for_count(int argc, const char* const* argv) {
  return asks_for_mode(argc, argv, "--count");
}

int run_count_command(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const program_page& page = count_mode_page();
  std::vector<option_spec> options = accepted_options(page);
  options.push_back(count_mode_option());
  const command_line cl = read_command_line(argc, argv, options);
  count_request rq;
  bool seed_given = false;
  std::string problem = read_request(cl, rq, seed_given);
  // Help stands beside good options; the arguments may be missing.
  if (problem.empty() && serve_help_or_version(cl, page, out)) return 0;
  if (problem.empty()) problem = read_arguments(cl, rq);
  if (!problem.empty()) {
    err << "ombrel: " << problem << '\n' << usage_text(page) << std::flush;
    return 2;
  }
  rq.seed_given = seed_given;
  // The drawn seed goes into the request, so the record and the checkpoint hold the seed in use.
  // seed_given stays false, which keeps this seed out of the checkpoint's key: a resume without a
  // seed option then takes the checkpoint's own.
  if (!seed_given) rq.seed = std::random_device{}();
  rq.command.assign(argv, argv + argc);
  // Made here from the raw arguments, as count_classes prints it when the count ends before its
  // target.
  rq.resume_command = resume_command(argc, argv, rq.resume);
  if (const file_result r = check_output_prefix(rq.path); !r.ok()) {
    err << file_problem(r, rq.path + "...") << std::endl;
    return 1;
  }
  out << "Count: the LWF classes of chain graphs on " << rq.n_vars << " nodes" << std::endl;
  out << "Saving files in : " << rq.path << std::endl;
  return run_mode_alone(rq.path, rq.n_vars, "count", rq.chains, err,
                        [&] { return count_classes(rq, out, err); });
}
