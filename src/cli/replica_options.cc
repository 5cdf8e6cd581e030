/*
 * Turns the replica options of the command line into the ladder of weights a run uses, and
 * describes that ladder. read_replica_request fills a replica_request and refuses options that do
 * not go together; once the number of nodes is known, resolve_ladder makes the weights from it,
 * and print_ladder and ladder_source say where they came from. In the request a 0 for copies or
 * min_weight and an empty ladder mean not given, and the later functions rest on that.
 */
#include "cli/replica_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>
#include <ostream>

std::string read_replica_request(const command_line& cl, replica_request& request) {
  request.on = cl.has("--replicas") || cl.has("--ladder");
  // The value auto leaves copies at 0, which resolve_ladder takes as by the rule.
  if (cl.has("--replicas") && cl.value("--replicas") != "auto") {
    std::int64_t r = 0;
    if (const std::string problem = read_integer_option(cl, table_option(replica_option_specs, "--replicas"), r);
        !problem.empty()) {
      return problem + ", or auto";
    }
    request.copies = static_cast<int>(r);
  }
  if (cl.has("--min-weight")) {
    // 0 and 1 themselves are refused, and so is a value that is not a number; 0 has to stay free
    // to mean not given.
    if (!parse_decimal(cl.value("--min-weight"), request.min_weight) ||
        !(request.min_weight > 0 && request.min_weight < 1)) {
      return "invalid --min-weight '" + cl.value("--min-weight") +
             "': expected a decimal number between 0 and 1, such as 0.05";
    }
  }
  if (cl.has("--ladder")) {
    if (const std::string problem = parse_ladder(cl.value("--ladder"), request.ladder);
        !problem.empty()) {
      return "invalid --ladder '" + cl.value("--ladder") + "': " + problem;
    }
    if (cl.has("--replicas") || cl.has("--min-weight")) {
      return "--ladder gives every weight: give it without --replicas and --min-weight";
    }
  }
  // Read even without --replicas, so that a bad value is reported before the complaint that
  // --swap-every needs --replicas or --ladder.
  if (std::string problem = read_integer_option(cl, table_option(replica_option_specs, "--swap-every"), request.swap_every);
      !problem.empty()) {
    return problem;
  }
  request.anneal = cl.has("--anneal");
  if (request.anneal) {
    if (request.on) return "--anneal is for the plain walk: give it without --replicas";
    if (cl.has("--edge-weight")) {
      return "--anneal raises the edge weight to 1: give it without --edge-weight";
    }
  }
  if (!request.on) {
    for (const char* o : {"--min-weight", "--swap-every"}) {
      if (cl.has(o)) return std::string(o) + " needs --replicas or --ladder";
    }
    return "";
  }
  if (cl.has("--edge-weight")) {
    return "--edge-weight weights the one walk; with --replicas the weight-1 copy is "
           "the walk sampled: give one of them";
  }
  return "";
}

replica_ladder resolve_ladder(const replica_request& request, int n) {
  replica_ladder ladder;
  if (!request.on) return ladder;
  ladder.swap_every = request.swap_every;
  if (!request.ladder.empty()) {
    ladder.weights = request.ladder;
    return ladder;
  }
  const double w_min = request.min_weight > 0 ? request.min_weight : default_min_weight(n);
  // The rule for the copies depends on the lowest weight, so w_min is settled first, whether given
  // or by the rule.
  const int copies = request.copies > 0 ? request.copies : default_copies(n, w_min);
  ladder.weights = geometric_ladder(w_min, copies);
  return ladder;
}

void print_ladder(const replica_ladder& ladder, const replica_request& request,
                  const std::string& record_name, std::ostream& out) {
  // A ladder given whole leaves copies and min_weight at 0 too, so a 0 alone does not show that
  // the rule was used.
  const bool rule_copies = request.ladder.empty() && request.copies == 0;
  const bool rule_weight = request.ladder.empty() && request.min_weight == 0;
  out << "Replicas: " << ladder.weights.size() << " copies, exchanges every "
      << ladder.swap_every << " iterations"
      << (rule_copies && rule_weight ? "; copies and lowest weight by the rule for n_vars"
          : rule_copies              ? "; copies by the rule for n_vars"
          : rule_weight              ? "; lowest weight by the rule for n_vars"
                                     : "")
      << std::endl;
  const auto fixed = [](double w) {
    // Fixed notation writes a small weight with all its zeros and no exponent. The shortest form
    // of the smallest positive double takes 326 characters, so 400 hold any weight and r.ec needs
    // no test.
    std::array<char, 400> text{};
    const auto r = std::to_chars(text.data(), text.data() + text.size(), w,
                                 std::chars_format::fixed);
    return std::string(text.data(), r.ptr);
  };
  // A long ladder (117 weights on 100 nodes) would make one line of
  // thousands of characters: the record keeps the list.
  if (ladder.weights.size() > most_weights_shown) {
    out << "Ladder: " << ladder.weights.size() << " weights from 1 down to "
        << fixed(ladder.weights.back())
        << (request.ladder.empty() ? ", evenly spaced in log(weight)" : ", as given")
        << "; every weight in " << record_name << std::endl;
    return;
  }
  // Shortest forms that read back as the same weights, so that --ladder
  // with this list repeats the run.
  out << "Ladder: ";
  for (std::size_t k = 0; k < ladder.weights.size(); ++k) {
    out << (k > 0 ? "," : "") << fixed(ladder.weights[k]);
  }
  out << std::endl;
}

std::string ladder_source(const replica_request& request) {
  if (!request.ladder.empty()) return "--ladder";
  // Both at 0 must be tested before either one alone, or a request with nothing given would be
  // named after an option not used.
  if (request.copies == 0 && request.min_weight == 0) return "the rule for n_vars";
  if (request.copies == 0) return "--min-weight, copies by the rule for n_vars";
  if (request.min_weight == 0) return "--replicas, lowest weight by the rule for n_vars";
  return "--replicas and --min-weight";
}

std::string parse_ladder(std::string_view text, std::vector<double>& weights) {
  weights.clear();
  for (std::size_t at = 0;;) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string_view item = text.substr(at, comma - at);
    double w = 0;
    std::string quoted = "'";
    quoted.append(item);
    quoted += '\'';
    if (!parse_decimal(item, w)) return quoted + " is not a decimal number such as 0.5";
    if (weights.empty() && w != 1.0) return "the first weight must be 1, the walk sampled";
    // The list 1,0.5,0.5 stops here at its third weight, with 1 and 0.5 already in weights: on a
    // problem the vector is left partly filled.
    if (!weights.empty() && !(w < weights.back() && w > 0)) {
      return "each weight must be below the one before it and above 0 (" + quoted + " is not)";
    }
    weights.push_back(w);
    if (comma == text.size()) break;
    at = comma + 1;
  }
  // A lone 1 passes the loop but has no neighbour to exchange with.
  if (weights.size() < 2) return "a ladder needs at least two weights";
  return "";
}
