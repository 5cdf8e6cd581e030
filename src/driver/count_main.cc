// ombrel-count: exact counts of the graphs on a few nodes, to check what the
// walk samples against.
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/command_line.h"
#include "exact/census.h"
#include "exact/graph_code.h"
#include "exact/parallel.h"
#include "exact/transitions.h"
#include "measures/measures.h"

namespace {

constexpr std::string_view usage_line = "usage: ombrel-count [--list FILE] [--stats] N";

constexpr std::string_view help_text =
    R"(usage: ombrel-count [--list FILE] [--stats] N

Enumerates every assignment of nothing, an arrow either way or a line to each
pair of N nodes (N from 1 to 6) and prints, one figure per line:
  all assignments
  valid assignments (counted for N up to 5; above, only graphs free of
                     cycles through an arrow are enumerated)
  valid and free of cycles through an arrow
  reachable from the empty graph by the walk's moves through valid graphs

options:
  --list FILE   write each valid graph free of cycles through an arrow to
                FILE, one line of N*N digits (the matrix row by row)
  --stats       then print, over the valid graphs free of cycles through an
                arrow, the mean and the population variance of each measure
                of the trace file, as exact fractions p/q in lowest terms and
                to 12 significant digits, then how many of the graphs are
                undirected and how many are models of a directed acyclic
                graph; for N = 3:
                  measure mean variance mean_decimal variance_decimal
                  arrows 6/11 96/121 0.545454545455 0.793388429752
                  ... (one line per measure, in the trace file's order)
                  undirected graphs: 8
                  dag models: 11
  --help        show this text
  --version     show the version

Options may stand anywhere among the arguments, each at most once; -- ends
them.

exit status: 0 done, 1 the list file could not be written, 2 bad command line
)";

constexpr std::array<option_spec, 2> options = {{{"--list", "a file name"}, {"--stats", ""}}};

// The valid count over all assignments tests every one of them; above five
// nodes that is over a billion tests.
constexpr int max_all_assignments_nodes = 5;

int fail_usage(const std::string& message) {
  std::cerr << "ombrel-count: " << message << '\n' << usage_line << std::endl;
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

// Sums of each measure and of its square over a set of graphs; exact in
// 64 bits up to six nodes (under 2 million graphs of at most 15 edges).
struct measure_sums {
  std::int64_t graphs = 0;
  std::array<std::int64_t, measure_count> sum{};
  std::array<std::int64_t, measure_count> sum_of_squares{};
};

// Through measure_values, so that the sums follow the order of measure_names.
void add_graph(measure_sums& s, const graph_measures& m) {
  const std::array<double, measure_count> values = measure_values(m);
  ++s.graphs;
  for (std::size_t k = 0; k < measure_count; ++k) {
    const auto v = static_cast<std::int64_t>(values[k]);
    s.sum[k] += v;
    s.sum_of_squares[k] += v * v;
  }
}

measure_sums sum_measures(int n, const std::vector<std::uint64_t>& codes, int threads) {
  constexpr std::size_t chunk = 4096;
  const std::size_t chunks = (codes.size() + chunk - 1) / chunk;
  std::vector<measure_sums> parts(chunks);
  parallel_for(static_cast<int>(chunks), threads, [&](int t) {
    const std::size_t begin = static_cast<std::size_t>(t) * chunk;
    const std::size_t end = std::min(codes.size(), begin + chunk);
    bit_graph g = make_bit_graph(n);
    for (std::size_t k = begin; k < end; ++k) {
      load_bit_graph(graph_from_code(n, codes[k]), g);
      add_graph(parts[t], measure(g));
    }
  });
  measure_sums total;
  for (const measure_sums& p : parts) {
    total.graphs += p.graphs;
    for (std::size_t k = 0; k < measure_count; ++k) {
      total.sum[k] += p.sum[k];
      total.sum_of_squares[k] += p.sum_of_squares[k];
    }
  }
  return total;
}

std::string fraction(std::int64_t num, std::int64_t den) {
  const std::int64_t d = std::gcd(num, den);
  return std::to_string(num / d) + "/" + std::to_string(den / d);
}

std::string decimal(std::int64_t num, std::int64_t den) {
  std::ostringstream out;
  out.precision(12);
  out << static_cast<double>(num) / static_cast<double>(den);
  return out.str();
}

// Mean s1 / N and population variance (N s2 - s1^2) / N^2, from the sums.
void print_stats(const measure_sums& s) {
  const std::int64_t n = s.graphs;
  std::cout << "measure mean variance mean_decimal variance_decimal\n";
  for (std::size_t k = 0; k < measure_count; ++k) {
    const std::int64_t s1 = s.sum[k];
    const std::int64_t spread = n * s.sum_of_squares[k] - s1 * s1;
    std::cout << measure_names[k] << ' ' << fraction(s1, n) << ' ' << fraction(spread, n * n)
              << ' ' << decimal(s1, n) << ' ' << decimal(spread, n * n) << '\n';
  }
  const auto index_of = [](std::string_view name) {
    return static_cast<std::size_t>(
        std::find(measure_names.begin(), measure_names.end(), name) - measure_names.begin());
  };
  std::cout << "undirected graphs: " << s.sum[index_of("undirected")] << '\n'
            << "dag models: " << s.sum[index_of("dag_model")] << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  const command_line cl = read_command_line(argc, argv, options);
  if (!cl.error.empty()) return fail_usage(cl.error);
  if (serve_help_or_version(cl, "ombrel-count", help_text, std::cout)) return 0;
  if (cl.positional.size() != 1) return fail_usage("expected one argument N");
  std::int64_t n = 0;
  if (!parse_integer(cl.positional[0], 1, max_census_nodes, n)) {
    return fail_usage("invalid N '" + cl.positional[0] + "': expected an integer from 1 to " +
                      std::to_string(max_census_nodes));
  }
  const int nodes = static_cast<int>(n);
  const int threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  std::cout << "all assignments: " << assignment_count(nodes) << std::endl;
  if (nodes <= max_all_assignments_nodes) {
    std::cout << "valid assignments: " << count_valid_assignments(nodes, threads) << std::endl;
  } else {
    std::cout << "valid assignments: not counted above " << max_all_assignments_nodes
              << " nodes" << std::endl;
  }
  const std::vector<std::uint64_t> codes = valid_acyclic_codes(nodes, threads);
  std::cout << "valid and free of cycles through an arrow: " << codes.size() << std::endl;
  std::cout << "reachable from the empty graph: " << count_reachable(nodes, codes, threads)
            << std::endl;
  if (cl.has("--list") && !write_list(cl.value("--list"), nodes, codes)) {
    std::cerr << "ombrel-count: cannot write " << cl.value("--list") << std::endl;
    return 1;
  }
  if (cl.has("--stats")) print_stats(sum_measures(nodes, codes, threads));
  return 0;
}
