// ombrel-count's steps: exact counts of the graphs on a few nodes, to check
// what the walk samples against.
#include "cli/count_program.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/count_front.h"
#include "cli/pages.h"
#include "exact/big_number.h"
#include "exact/census.h"
#include "exact/graph_code.h"
#include "exact/listed_engine.h"
#include "exact/measure_sums.h"
#include "exact/orbit_census.h"
#include "sampler/parallel.h"
#include "exact/transitions.h"

namespace {

// The valid count over all assignments tests every one of them; above five
// nodes that is over a billion tests.
constexpr int max_all_assignments_nodes = 5;

int fail_usage(const std::string& message) {
  return usage_failure(count_page(), message, std::cerr);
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

// The exact mean and variance of each measure (--stats): weighted by
// W^(edges) when a weight other than 1 is given.
void print_moments(const exact_count_request& rq, const std::vector<measure_sums>& by_edges) {
  if (rq.edge_weight && rq.limits.edge_weight != 1.0) {
    std::cout << weighted_moments_text(by_edges, *rq.edge_weight) << std::flush;
  } else {
    std::cout << moments_text(total_of(by_edges)) << std::flush;
  }
}

// Above the census's nodes: by isomorphism classes (exact/orbit_census.h);
// the walk's reach is not searched over so many graphs.
int count_by_classes(const exact_count_request& rq, int threads) {
  const orbit_census c = count_by_orbits(rq.nodes, rq.limits, threads);
  std::vector<measure_sums> by_edges(c.by_edges.size());
  for (std::size_t e = 0; e < by_edges.size(); ++e) {
    by_edges[e] = {c.by_edges[e].graphs, c.by_edges[e].sum, c.by_edges[e].sum_of_squares};
  }
  std::cout << "valid and free of cycles through an arrow: " << c.valid << '\n';
  if (rq.limits.bounded()) std::cout << "within the bounds: " << total_of(by_edges).graphs << '\n';
  std::cout << "reachable from the empty graph: not searched above " << max_census_nodes
            << " nodes" << std::endl;
  if (rq.stats) print_moments(rq, by_edges);
  return 0;
}

// The note that the walk misses some of the graphs `codes` within the
// bounds, with the one of fewest edges it never reaches.
void print_unreached(int nodes, const std::vector<std::uint64_t>& listed,
                     const std::vector<std::uint64_t>& codes, const std::vector<bool>& reached,
                     std::size_t reachable) {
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

// Up to the census's nodes: every graph listed, those within the bounds,
// and which of them the walk reaches.
int count_listed(const exact_count_request& rq, int threads) {
  const int nodes = rq.nodes;
  const std::vector<std::uint64_t> listed = valid_acyclic_codes(nodes, threads);
  std::cout << "valid and free of cycles through an arrow: " << listed.size() << std::endl;
  std::vector<std::uint64_t> codes;
  for (const std::uint64_t code : listed) {
    if (!rq.limits.bounded() ||
        limited_rules(rq.limits, listed_engine(nodes, code, listed)).broken_bound().empty()) {
      codes.push_back(code);
    }
  }
  if (rq.limits.bounded()) std::cout << "within the bounds: " << codes.size() << std::endl;
  const std::vector<bool> reached = reachable_flags(nodes, listed, rq.limits, threads);
  const auto reachable = static_cast<std::size_t>(std::count(reached.begin(), reached.end(), true));
  std::cout << "reachable from the empty graph: " << reachable << std::endl;
  if (reachable < codes.size()) print_unreached(nodes, listed, codes, reached, reachable);
  if (rq.list && !write_list(*rq.list, nodes, codes)) {
    std::cerr << "ombrel-count: cannot write " << *rq.list << std::endl;
    return 1;
  }
  if (rq.stats) print_moments(rq, sum_measures_by_edges(nodes, codes, threads));
  return 0;
}

}  // namespace

int count_program(int argc, const char* const* argv) {
  const command_line cl = read_command_line(argc, argv, accepted_options(count_page()));
  if (!cl.error.empty()) return fail_usage(cl.error);
  if (serve_help_or_version(cl, count_page(), std::cout)) return 0;
  exact_count_request rq;
  if (const std::string problem = read_exact_count(cl, max_orbit_nodes(), max_census_nodes, rq);
      !problem.empty()) {
    return fail_usage(problem);
  }
  const int threads = static_cast<int>(threads_asked(static_cast<unsigned>(rq.threads)));
  std::cout << "all assignments: " << assignment_count(rq.nodes) << std::endl;
  if (rq.nodes <= max_all_assignments_nodes) {
    std::cout << "valid assignments: " << count_valid_assignments(rq.nodes, threads) << std::endl;
  } else {
    std::cout << "valid assignments: not counted above " << max_all_assignments_nodes
              << " nodes" << std::endl;
  }
  return rq.nodes > max_census_nodes ? count_by_classes(rq, threads) : count_listed(rq, threads);
}

