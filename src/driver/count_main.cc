// ombrel-count: exact counts of the graphs on a few nodes, to check what the
// walk samples against.
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/command_line.h"
#include "driver/walk_options.h"
#include "exact/big_number.h"
#include "exact/census.h"
#include "exact/graph_code.h"
#include "exact/listed_engine.h"
#include "exact/orbit_census.h"
#include "exact/parallel.h"
#include "exact/transitions.h"
#include "measures/measures.h"

namespace {

constexpr std::string_view usage_line =
    "usage: ombrel-count [--list FILE] [--stats] [--max-degree D] [--max-parents P]\n"
    "                    [--max-edges M] [--edge-weight W] [--threads T] N";

constexpr std::string_view help_text =
    R"(usage: ombrel-count [--list FILE] [--stats] [--max-degree D] [--max-parents P]
                    [--max-edges M] [--edge-weight W] [--threads T] N

Enumerates every assignment of nothing, an arrow either way or a line to each
pair of N nodes (N from 1 to 6; 7 and 8 by isomorphism classes, below) and
prints, one figure per line:
  all assignments
  valid assignments (counted for N up to 5; above, only graphs free of
                     cycles through an arrow are enumerated)
  valid and free of cycles through an arrow
  within the bounds (only with a bound): of those, the graphs that keep
                     --max-degree, --max-parents and --max-edges
  reachable from the empty graph by the walk's moves through valid graphs
                     (with bounds, through graphs within them)
When the walk under these options does not reach every graph within the
bounds, a note says so and prints one of the graphs it misses, with the
fewest edges: the walk's samples then stand for the reachable graphs only.

On 7 and 8 nodes the graphs are counted up to isomorphism: one graph of each
class of graphs free of cycles through an arrow on N-1 nodes, each of its
extensions by a node standing for all its relabellings (8 nodes need nauty,
found when ombrel was built). The figures and --stats are the same; the walk's
reach is not searched (said on its line) and --list is refused.

options:
  --list FILE   write each valid graph free of cycles through an arrow (and
                within the bounds) to FILE, one line of N*N digits (the
                matrix row by row)
  --stats       then print, over the valid graphs free of cycles through an
                arrow (and within the bounds; with --edge-weight W, each
                weighing W^(edges), the walk's target, named on a line
                before the table), the mean and the population variance of
                each measure of the trace file, as exact fractions p/q in
                lowest terms and to 12 significant digits, then how many of
                the graphs are undirected and how many are models of a
                directed acyclic graph; for N = 3:
                  measure mean variance mean_decimal variance_decimal
                  arrows 6/11 96/121 0.545454545455 0.793388429752
                  ... (one line per measure, in the trace file's order)
                  undirected graphs: 8
                  dag models: 11
                (the numbers of graphs, not weighted)
  --max-degree D, --max-parents P, --max-edges M, --edge-weight W
                the walk's bounds and weight, as for ombrel
  --threads T   count on T threads (default: one per core)
  --help        show this text
  --version     show the version

Options may stand anywhere among the arguments, each at most once; -- ends
them.

exit status: 0 done, 1 the list file could not be written, 2 bad command line
)";

constexpr std::array<option_spec, 3> own_options = {
    {{"--list", "a file name"}, {"--stats", ""}, {"--threads", "a number of threads"}}};

// One list for read_command_line; main then reads the walk's own options out of the result with
// read_walk_limits.
constexpr auto options = with_walk_options(own_options);

// The valid count over all assignments tests every one of them; above five
// nodes that is over a billion tests.
constexpr int max_all_assignments_nodes = 5;

// Returns the exit status for a bad command line, so that main can return the call itself. Each
// call comes before the first figure is printed, so a refused command line leaves no partial
// results on standard output.
int fail_usage(const std::string& message) {
  std::cerr << "ombrel-count: " << message << '\n' << usage_line << std::endl;
  return 2;
}

bool write_list(const std::string& name, int n, const std::vector<std::uint64_t>& codes) {
  // A file already there is emptied at once, before anything is known to be writable in full.
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  if (!file.is_open()) return false;
  std::string line;
  for (const std::uint64_t code : codes) {
    const graph_matrix g = graph_from_code(n, code);
    line.clear();
    for (const auto& row : g) {
      // One character per entry, which holds because the entries are 0 or 1.
      for (const int v : row) line += static_cast<char>('0' + v);
    }
    line += '\n';
    file << line;
  }
  // Closing writes out what is still buffered, so a full disk may show only now: the state of the
  // stream is read after the close, not before.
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
    // Exact only for measures that are whole numbers; 2.5 would be summed as 2.
    const auto v = static_cast<std::int64_t>(values[k]);
    s.sum[k] += v;
    s.sum_of_squares[k] += v * v;
  }
}

// A name not in measure_names gives measure_count, one past the last index. Callers use the result
// as an index without a test, so the names they pass must be in that list.
std::size_t index_of(std::string_view name) {
  return static_cast<std::size_t>(std::find(measure_names.begin(), measure_names.end(), name) -
                                  measure_names.begin());
}

void add_sums(measure_sums& total, const measure_sums& p) {
  total.graphs += p.graphs;
  for (std::size_t k = 0; k < measure_count; ++k) {
    total.sum[k] += p.sum[k];
    total.sum_of_squares[k] += p.sum_of_squares[k];
  }
}

// The sums over the graphs of each number of edges, 0 to n(n-1)/2.
std::vector<measure_sums> sum_measures_by_edges(int n, const std::vector<std::uint64_t>& codes,
                                                int threads) {
  constexpr std::size_t chunk = 4096;
  // Rounded up, so that the last chunk may be short: 5000 codes give 2 chunks, the second of 904.
  // No codes give no chunks, and the result is then zero at every level.
  const std::size_t chunks = (codes.size() + chunk - 1) / chunk;
  const int most_edges = n * (n - 1) / 2;
  // One level more than the most edges, for the graph without any: 4 nodes have 6 pairs and so 7
  // levels.
  const auto levels = static_cast<std::size_t>(most_edges) + 1;
  // Each task adds only to its own entry of `parts`, so the threads need no lock; the entries are
  // added up once parallel_for is done. As the sums are integers, neither the chunks nor the
  // number of threads can change the result.
  std::vector<std::vector<measure_sums>> parts(chunks, std::vector<measure_sums>(levels));
  const std::size_t edges = index_of("edges");
  parallel_for(static_cast<int>(chunks), threads, [&](int t) {
    const std::size_t begin = static_cast<std::size_t>(t) * chunk;
    const std::size_t end = std::min(codes.size(), begin + chunk);
    // One graph per task, loaded anew for each code, and local to the task so that no two threads
    // write to it.
    bit_graph g = make_bit_graph(n);
    for (std::size_t k = begin; k < end; ++k) {
      load_bit_graph(graph_from_code(n, codes[k]), g);
      const graph_measures m = measure(g);
      // The number of edges is taken from the measures themselves and picks the level, so it must
      // stay within 0 to n(n-1)/2.
      const auto e = static_cast<std::size_t>(measure_values(m)[edges]);
      add_graph(parts[static_cast<std::size_t>(t)][e], m);
    }
  });
  std::vector<measure_sums> total(levels);
  for (const auto& p : parts) {
    for (std::size_t e = 0; e < levels; ++e) add_sums(total[e], p[e]);
  }
  return total;
}

// Mean s1 / N and population variance (N s2 - s1^2) / N^2, from the sums.
// In big numbers: from seven nodes on, N s2 leaves 64 bits.
void print_stats(const measure_sums& s) {
  // Every fraction below is over this count, so `s` must hold at least one graph. For the arrows
  // of N = 3 in the help text, 11 graphs with s1 = 6 and s2 = 12 give the mean 6/11 and the
  // variance (11 * 12 - 36) / 121 = 96/121.
  const big_number n(static_cast<std::uint64_t>(s.graphs));
  std::cout << "measure mean variance mean_decimal variance_decimal\n";
  for (std::size_t k = 0; k < measure_count; ++k) {
    const big_number s1(static_cast<std::uint64_t>(s.sum[k]));
    // Never below zero: the square of a sum is at most the number of terms times the sum of their
    // squares. The subtraction therefore needs no sign.
    const big_number spread =
        n * big_number(static_cast<std::uint64_t>(s.sum_of_squares[k])) - s1 * s1;
    std::cout << measure_names[k] << ' ' << fraction_text(s1, n) << ' '
              << fraction_text(spread, n * n) << ' ' << decimal_text(s1, n) << ' '
              << decimal_text(spread, n * n) << '\n';
  }
  // These two measures are 0 or 1 for a graph, so their sums are numbers of graphs.
  std::cout << "undirected graphs: " << s.sum[index_of("undirected")] << '\n'
            << "dag models: " << s.sum[index_of("dag_model")] << std::endl;
}

// The weight W = p / q exactly, from the decimal text of --edge-weight.
void weight_fraction(const std::string& text, big_number& p, big_number& q) {
  // Works from the text and not from the parsed double, so that 0.1 is exactly 1/10. For 0.25 the
  // point is dropped, p is read from 025 and q becomes 10 * 10 = 100; a text without a point keeps
  // q = 1. The fraction is not reduced: a common factor cancels in the ratios later.
  const std::size_t point = text.find('.');
  std::string digits = text;
  q = 1;
  if (point != std::string::npos) {
    digits.erase(point, 1);
    for (std::size_t k = point + 1; k < text.size(); ++k) q = q * big_number(10);
  }
  big_number::from_decimal(digits, p);
}

// Under the target proportional to W^(edges), W = p / q: a graph of e edges
// weighs p^e q^(E - e), E = n(n-1)/2. Mean B / A and population variance
// (A C - B^2) / A^2, A, B, C the weighted counts, sums and sums of squares.
void print_weighted_stats(const std::vector<measure_sums>& by_edges, const std::string& w) {
  big_number p;
  big_number q;
  weight_fraction(w, p, q);
  const std::size_t levels = by_edges.size();
  // Multiplying every weight by q^E keeps them whole numbers and leaves the ratios between them as
  // they were. Each is a product of E factors, p for the first e and q for the others: with W =
  // 0.5, p = 5, q = 10 and E = 3 they are 1000, 500, 250 and 125.
  std::vector<big_number> weight(levels, big_number(1));
  for (std::size_t e = 0; e < levels; ++e) {
    for (std::size_t k = 0; k < levels - 1; ++k) weight[e] = weight[e] * (k < e ? p : q);
  }
  // Adds up one figure of every level, chosen by `value_of`, times the weight of that level.
  // Graphs with equally many edges weigh the same, which is why sums by edges are enough and the
  // graphs need not be visited again.
  const auto weighted = [&](auto value_of) {
    big_number total;
    for (std::size_t e = 0; e < levels; ++e) {
      total = total + weight[e] * big_number(static_cast<std::uint64_t>(value_of(by_edges[e])));
    }
    return total;
  };
  const big_number a = weighted([](const measure_sums& s) { return s.graphs; });
  std::cout << "under the target proportional to W^(edges), W = " << fraction_text(p, q) << '\n'
            << "measure mean variance mean_decimal variance_decimal\n";
  for (std::size_t k = 0; k < measure_count; ++k) {
    const big_number b = weighted([k](const measure_sums& s) { return s.sum[k]; });
    const big_number c = weighted([k](const measure_sums& s) { return s.sum_of_squares[k]; });
    // Not negative, for the same reason as in print_stats, since the weights are not negative
    // either.
    const big_number spread = a * c - b * b;
    std::cout << measure_names[k] << ' ' << fraction_text(b, a) << ' '
              << fraction_text(spread, a * a) << ' ' << decimal_text(b, a) << ' '
              << decimal_text(spread, a * a) << '\n';
  }
  // Added without the weights, so the last two lines give plain numbers of graphs, as in
  // print_stats.
  measure_sums total;
  for (const measure_sums& s : by_edges) add_sums(total, s);
  std::cout << "undirected graphs: " << total.sum[index_of("undirected")] << '\n'
            << "dag models: " << total.sum[index_of("dag_model")] << std::endl;
}

// The graph as matrix rows of 0/1, as in a sample file.
void print_matrix(int n, std::uint64_t code) {
  for (const auto& row : graph_from_code(n, code)) {
    for (std::size_t c = 0; c < row.size(); ++c) std::cout << (c == 0 ? "" : ",") << row[c];
    std::cout << '\n';
  }
}

// A code spends two bits on each pair of nodes, pair k on bits 2k and 2k + 1, and 0 there means no
// edge. On 3 nodes code 36, binary 10 01 00, has 2 edges.
int edge_count(int n, std::uint64_t code) {
  int edges = 0;
  for (int k = 0; k < n * (n - 1) / 2; ++k) edges += ((code >> (2 * k)) & 3U) != 0 ? 1 : 0;
  return edges;
}

}  // namespace

// All arguments are checked first; then the figures come out one by one, flushed as they are ready
// because a later one can take long. Above max_census_nodes the counts come from isomorphism
// classes and the function returns early; up to it the graphs are listed, filtered by the bounds
// and searched for the walk's reach.
int main(int argc, char** argv) {
  const command_line cl = read_command_line(argc, argv, options);
  if (!cl.error.empty()) return fail_usage(cl.error);
  // Placed before the test for N, so that --help and --version work without it.
  if (serve_help_or_version(cl, "ombrel-count", help_text, std::cout)) return 0;
  if (cl.positional.size() != 1) return fail_usage("expected one argument N");
  std::int64_t n = 0;
  // Asked for at run time because it depends on how the program was built: 8 nodes need nauty.
  const int max_nodes = max_orbit_nodes();
  if (!parse_integer(cl.positional[0], 1, max_nodes, n)) {
    return fail_usage("invalid N '" + cl.positional[0] + "': expected an integer from 1 to " +
                      std::to_string(max_nodes));
  }
  // Stays 0 when the option is not given; the accepted range starts at 1, so 0 cannot come from
  // the user.
  std::int64_t thread_option = 0;
  if (cl.has("--threads") && !parse_integer(cl.value("--threads"), 1, 1024, thread_option)) {
    return fail_usage("invalid --threads '" + cl.value("--threads") +
                      "': expected an integer from 1 to 1024");
  }
  // Above this size no list of single graphs is made, only sums over classes, so there would be
  // nothing to write.
  if (n > max_census_nodes && cl.has("--list")) {
    return fail_usage("--list is not available above " + std::to_string(max_census_nodes) +
                      " nodes");
  }
  walk_limits limits;
  if (const std::string problem = read_walk_limits(cl, limits); !problem.empty()) {
    return fail_usage(problem);
  }
  const int nodes = static_cast<int>(n);
  // hardware_concurrency may return 0 where the number of cores is unknown, hence at least 1.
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
    // Copied into measure_sums so that both ways of counting share the same printing functions.
    // c.valid is the count before the bounds, while total.graphs holds the graphs within them.
    std::vector<measure_sums> by_edges(c.by_edges.size());
    measure_sums total;
    for (std::size_t e = 0; e < by_edges.size(); ++e) {
      by_edges[e] = {c.by_edges[e].graphs, c.by_edges[e].sum, c.by_edges[e].sum_of_squares};
      add_sums(total, by_edges[e]);
    }
    std::cout << "valid and free of cycles through an arrow: " << c.valid << '\n';
    if (limits.bounded()) std::cout << "within the bounds: " << total.graphs << '\n';
    std::cout << "reachable from the empty graph: not searched above " << max_census_nodes
              << " nodes" << std::endl;
    // A weight of 1 makes all graphs count the same, so it gets the plain table; the number is
    // compared, so 1.00 does too.
    if (cl.has("--stats") && cl.has("--edge-weight") && limits.edge_weight != 1.0) {
      print_weighted_stats(by_edges, cl.value("--edge-weight"));
    } else if (cl.has("--stats")) {
      print_stats(total);
    }
    return 0;
  }
  // Kept whole even with bounds, since the rules and the search of the walk's reach both work on
  // the full list.
  const std::vector<std::uint64_t> listed = valid_acyclic_codes(nodes, threads);
  std::cout << "valid and free of cycles through an arrow: " << listed.size() << std::endl;
  // The graphs within the bounds, and which of them the walk reaches.
  std::vector<std::uint64_t> codes;
  // `codes` keeps the order of `listed`, and the binary search further down needs that order to be
  // ascending. Without bounds it becomes a full copy, and no engine is built.
  for (const std::uint64_t code : listed) {
    if (!limits.bounded() ||
        limited_rules(limits, listed_engine(nodes, code, listed)).broken_bound().empty()) {
      codes.push_back(code);
    }
  }
  if (limits.bounded()) std::cout << "within the bounds: " << codes.size() << std::endl;
  // The flags go by position in `listed`, not in `codes`; an index into one must not be used on
  // the other.
  const std::vector<bool> reached = reachable_flags(nodes, listed, limits, threads);
  const auto reachable = static_cast<std::size_t>(std::count(reached.begin(), reached.end(), true));
  std::cout << "reachable from the empty graph: " << reachable << std::endl;
  // Comparing the two counts is enough because the walk passes only through graphs within the
  // bounds: the reached graphs are a part of `codes`, so an equal count means all of them.
  if (reachable < codes.size()) {
    std::uint64_t missed = 0;
    // More than any graph can have, since n * n exceeds n(n-1)/2 even for one node, so the first
    // missed graph always replaces it. Among graphs with equally few edges the first in the list
    // stays.
    int fewest = nodes * nodes;
    for (std::size_t k = 0; k < listed.size(); ++k) {
      // A graph outside the bounds is not reached either, but it is not one the walk misses, so it
      // must not be shown.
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
  // Written after the figures, so a file that fails costs none of those already printed; the table
  // of --stats is then left out. The list holds only the graphs within the bounds.
  if (cl.has("--list") && !write_list(cl.value("--list"), nodes, codes)) {
    std::cerr << "ombrel-count: cannot write " << cl.value("--list") << std::endl;
    return 1;
  }
  if (cl.has("--stats")) {
    // Measured only on request, as it goes through every graph again. The plain table needs no
    // levels, so they are added into one total for it.
    const std::vector<measure_sums> by_edges = sum_measures_by_edges(nodes, codes, threads);
    if (cl.has("--edge-weight") && limits.edge_weight != 1.0) {
      print_weighted_stats(by_edges, cl.value("--edge-weight"));
    } else {
      measure_sums total;
      for (const measure_sums& s : by_edges) add_sums(total, s);
      print_stats(total);
    }
  }
  return 0;
}
