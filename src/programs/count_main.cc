// ombrel-count: exact counts of the graphs on a few nodes, to check what the
// walk samples against.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "cli/pages.h"
#include "cli/walk_options.h"
#include "exact/big_number.h"
#include "exact/census.h"
#include "exact/graph_code.h"
#include "exact/listed_engine.h"
#include "exact/measure_sums.h"
#include "exact/orbit_census.h"
#include "exact/parallel.h"
#include "exact/transitions.h"
#include "measures/measures.h"

namespace {

// The valid count over all assignments tests every one of them; above five
// nodes that is over a billion tests.
constexpr int max_all_assignments_nodes = 5;

// --threads at the most.
constexpr std::int64_t max_count_threads = 1024;

int fail_usage(const std::string& message) {
  std::cerr << "ombrel-count: " << message << '\n' << usage_text(count_page()) << std::flush;
  return 2;
}

bool write_list(const std::string& name, int n, const std::vector<std::uint64_t>& codes) {
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  if (!file.is_open()) return false;
  std::string line;
  for (const std::uint64_t code : codes) {
    const graph_matrix g = graph_from_code(n, code);
    line.clear();
    for (const auto& row : g) {
      for (const int v : row) line += static_cast<char>('0' + v);
    }
    line += '\n';
    file << line;
  }
  file.close();
  return static_cast<bool>(file);
}

// The graph as matrix rows of 0/1, as in a sample file.
void print_matrix(int n, std::uint64_t code) {
  for (const auto& row : graph_from_code(n, code)) {
    for (std::size_t c = 0; c < row.size(); ++c) std::cout << (c == 0 ? "" : ",") << row[c];
    std::cout << '\n';
  }
}

int edge_count(int n, std::uint64_t code) {
  int edges = 0;
  for (int k = 0; k < n * (n - 1) / 2; ++k) edges += ((code >> (2 * k)) & 3U) != 0 ? 1 : 0;
  return edges;
}

}  // namespace

namespace {

int count_main(int argc, char** argv) {
  const command_line cl = read_command_line(argc, argv, accepted_options(count_page()));
  if (!cl.error.empty()) return fail_usage(cl.error);
  if (serve_help_or_version(cl, count_page(), std::cout)) return 0;
  if (cl.positional.size() != 1) return fail_usage("expected one argument N");
  std::int64_t n = 0;
  const int max_nodes = max_orbit_nodes();
  if (!parse_integer(cl.positional[0], 1, max_nodes, n)) {
    return fail_usage("invalid N '" + cl.positional[0] + "': expected an integer from 1 to " +
                      std::to_string(max_nodes));
  }
  std::int64_t thread_option = 0;
  if (cl.has("--threads") && !parse_integer(cl.value("--threads"), 1, max_count_threads,
                                            thread_option)) {
    return fail_usage("invalid --threads '" + cl.value("--threads") +
                      "': expected an integer from 1 to " + std::to_string(max_count_threads));
  }
  if (n > max_census_nodes && cl.has("--list")) {
    return fail_usage("--list is not available above " + std::to_string(max_census_nodes) +
                      " nodes");
  }
  walk_limits limits;
  if (const std::string problem = read_walk_limits(cl, limits); !problem.empty()) {
    return fail_usage(problem);
  }
  const int nodes = static_cast<int>(n);
  const int threads =
      thread_option > 0 ? static_cast<int>(thread_option)
                        : static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  std::cout << "all assignments: " << assignment_count(nodes) << std::endl;
  if (nodes <= max_all_assignments_nodes) {
    std::cout << "valid assignments: " << count_valid_assignments(nodes, threads) << std::endl;
  } else {
    std::cout << "valid assignments: not counted above " << max_all_assignments_nodes
              << " nodes" << std::endl;
  }
  if (nodes > max_census_nodes) {
    // By isomorphism classes (exact/orbit_census.h); the walk's reach is
    // not searched over so many graphs.
    const orbit_census c = count_by_orbits(nodes, limits, threads);
    std::vector<measure_sums> by_edges(c.by_edges.size());
    for (std::size_t e = 0; e < by_edges.size(); ++e) {
      by_edges[e] = {c.by_edges[e].graphs, c.by_edges[e].sum, c.by_edges[e].sum_of_squares};
    }
    const measure_sums total = total_of(by_edges);
    std::cout << "valid and free of cycles through an arrow: " << c.valid << '\n';
    if (limits.bounded()) std::cout << "within the bounds: " << total.graphs << '\n';
    std::cout << "reachable from the empty graph: not searched above " << max_census_nodes
              << " nodes" << std::endl;
    if (cl.has("--stats") && cl.has("--edge-weight") && limits.edge_weight != 1.0) {
      std::cout << weighted_moments_text(by_edges, cl.value("--edge-weight")) << std::flush;
    } else if (cl.has("--stats")) {
      std::cout << moments_text(total) << std::flush;
    }
    return 0;
  }
  const std::vector<std::uint64_t> listed = valid_acyclic_codes(nodes, threads);
  std::cout << "valid and free of cycles through an arrow: " << listed.size() << std::endl;
  // The graphs within the bounds, and which of them the walk reaches.
  std::vector<std::uint64_t> codes;
  for (const std::uint64_t code : listed) {
    if (!limits.bounded() ||
        limited_rules(limits, listed_engine(nodes, code, listed)).broken_bound().empty()) {
      codes.push_back(code);
    }
  }
  if (limits.bounded()) std::cout << "within the bounds: " << codes.size() << std::endl;
  const std::vector<bool> reached = reachable_flags(nodes, listed, limits, threads);
  const auto reachable = static_cast<std::size_t>(std::count(reached.begin(), reached.end(), true));
  std::cout << "reachable from the empty graph: " << reachable << std::endl;
  if (reachable < codes.size()) {
    std::uint64_t missed = 0;
    int fewest = nodes * nodes;
    for (std::size_t k = 0; k < listed.size(); ++k) {
      const bool within = std::binary_search(codes.begin(), codes.end(), listed[k]);
      if (within && !reached[k] && edge_count(nodes, listed[k]) < fewest) {
        missed = listed[k];
        fewest = edge_count(nodes, listed[k]);
      }
    }
    std::cout << "note: under these options the walk reaches " << reachable << " of these "
              << codes.size() << " graphs: its samples are drawn from the " << reachable
              << " reachable ones only, not from all " << codes.size() << ".\n"
              << "one graph it never reaches (" << fewest << " edges), row by row:\n";
    print_matrix(nodes, missed);
    std::cout.flush();
  }
  if (cl.has("--list") && !write_list(cl.value("--list"), nodes, codes)) {
    std::cerr << "ombrel-count: cannot write " << cl.value("--list") << std::endl;
    return 1;
  }
  if (cl.has("--stats")) {
    const std::vector<measure_sums> by_edges = sum_measures_by_edges(nodes, codes, threads);
    if (cl.has("--edge-weight") && limits.edge_weight != 1.0) {
      std::cout << weighted_moments_text(by_edges, cl.value("--edge-weight")) << std::flush;
    } else {
      std::cout << moments_text(total_of(by_edges)) << std::flush;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f) a write fails, and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  int status = 1;
  try {
    status = count_main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "ombrel-count: not enough memory for this count" << std::endl;
    return 1;
  }
  // Counts lost on their way out (a full disk, /dev/full) are a failure.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "ombrel-count: cannot write to the standard output: "
              << std::strerror(errno != 0 ? errno : EIO) << std::endl;
    return status == 0 ? 1 : status;
  }
  return status;
}
