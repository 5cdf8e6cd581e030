#include "exact/measure_sums.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "exact/big_number.h"
#include "exact/graph_code.h"
#include "sampler/parallel.h"
#include "graph/packed_graph.h"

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

namespace {

std::size_t index_of(std::string_view name) {
  return static_cast<std::size_t>(std::find(measure_names.begin(), measure_names.end(), name) -
                                  measure_names.begin());
}

}  // namespace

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
  const std::size_t chunks = (codes.size() + chunk - 1) / chunk;
  const int most_edges = n * (n - 1) / 2;
  const auto levels = static_cast<std::size_t>(most_edges) + 1;
  std::vector<std::vector<measure_sums>> parts(chunks, std::vector<measure_sums>(levels));
  const std::size_t edges = index_of("edges");
  parallel_for(static_cast<int>(chunks), threads, [&](int t) {
    const std::size_t begin = static_cast<std::size_t>(t) * chunk;
    const std::size_t end = std::min(codes.size(), begin + chunk);
    bit_graph g = make_bit_graph(n);
    for (std::size_t k = begin; k < end; ++k) {
      load_bit_graph(graph_from_code(n, codes[k]), g);
      const graph_measures m = measure(g);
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

measure_sums total_of(const std::vector<measure_sums>& by_edges) {
  measure_sums total;
  for (const measure_sums& s : by_edges) add_sums(total, s);
  return total;
}


// Mean s1 / N and population variance (N s2 - s1^2) / N^2, from the sums.
std::string moments_text(const measure_sums& s) {
  // In big numbers: from seven nodes on, N s2 leaves 64 bits.
  const big_number n(static_cast<std::uint64_t>(s.graphs));
  std::ostringstream out;
  out << "measure mean variance mean_decimal variance_decimal\n";
  for (std::size_t k = 0; k < measure_count; ++k) {
    const big_number s1(static_cast<std::uint64_t>(s.sum[k]));
    const big_number spread =
        n * big_number(static_cast<std::uint64_t>(s.sum_of_squares[k])) - s1 * s1;
    out << measure_names[k] << ' ' << fraction_text(s1, n) << ' ' << fraction_text(spread, n * n)
        << ' ' << decimal_text(s1, n) << ' ' << decimal_text(spread, n * n) << '\n';
  }
  out << "undirected graphs: " << s.sum[index_of("undirected")] << '\n'
      << "dag models: " << s.sum[index_of("dag_model")] << '\n';
  return out.str();
}

namespace {

// The weight W = p / q exactly, from the decimal text of --edge-weight.
void weight_fraction(const std::string& text, big_number& p, big_number& q) {
  const std::size_t point = text.find('.');
  std::string digits = text;
  q = 1;
  if (point != std::string::npos) {
    digits.erase(point, 1);
    for (std::size_t k = point + 1; k < text.size(); ++k) q = q * big_number(10);
  }
  big_number::from_decimal(digits, p);
}

}  // namespace

// Under the target proportional to W^(edges), W = p / q: a graph of e edges
// weighs p^e q^(E - e), E = n(n-1)/2. Mean B / A and population variance
// (A C - B^2) / A^2, A, B, C the weighted counts, sums and sums of squares.
std::string weighted_moments_text(const std::vector<measure_sums>& by_edges,
                                  const std::string& w) {
  big_number p;
  big_number q;
  weight_fraction(w, p, q);
  const std::size_t levels = by_edges.size();
  std::vector<big_number> weight(levels, big_number(1));
  for (std::size_t e = 0; e < levels; ++e) {
    for (std::size_t k = 0; k < levels - 1; ++k) weight[e] = weight[e] * (k < e ? p : q);
  }
  const auto weighted = [&](auto value_of) {
    big_number total;
    for (std::size_t e = 0; e < levels; ++e) {
      total = total + weight[e] * big_number(static_cast<std::uint64_t>(value_of(by_edges[e])));
    }
    return total;
  };
  const big_number a = weighted([](const measure_sums& s) { return s.graphs; });
  std::ostringstream out;
  out << "under the target proportional to W^(edges), W = " << fraction_text(p, q) << '\n'
      << "measure mean variance mean_decimal variance_decimal\n";
  for (std::size_t k = 0; k < measure_count; ++k) {
    const big_number b = weighted([k](const measure_sums& s) { return s.sum[k]; });
    const big_number c = weighted([k](const measure_sums& s) { return s.sum_of_squares[k]; });
    const big_number spread = a * c - b * b;
    out << measure_names[k] << ' ' << fraction_text(b, a) << ' ' << fraction_text(spread, a * a)
        << ' ' << decimal_text(b, a) << ' ' << decimal_text(spread, a * a) << '\n';
  }
  const measure_sums total = total_of(by_edges);
  out << "undirected graphs: " << total.sum[index_of("undirected")] << '\n'
      << "dag models: " << total.sum[index_of("dag_model")] << '\n';
  return out.str();
}
