// Dense states like those a mixed run visits: about half of all pairs
// joined, nearly all by arrows. On 50 and 100 nodes they are the weight-1
// copy's last sample of a replica run (fixtures/typical, recorded by
// fixtures/record_typical_states.sh); on other sizes, the largest chain graph
// of a random DAG of density one half, walked until its edges settle.
// Shared by the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graph/bit_rows.h"
#include "graph/matrix.h"
#include "graph/packed_graph.h"
#include "graph/packed_validity.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"

// A sample file as ombrel writes it: a header of names, then one row of
// 0/1 entries, separated by commas, per node.
inline graph_matrix read_sample_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  std::getline(in, line);  // the names
  std::vector<std::vector<int>> rows;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<int> row;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) row.push_back(std::stoi(cell));
    rows.push_back(std::move(row));
  }
  graph_matrix g = make_matrix(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].size() != rows.size()) throw std::runtime_error(path + ": not square");
    for (std::size_t j = 0; j < rows.size(); ++j) g[i][j] = rows[i][j];
  }
  return g;
}

// A DAG on n nodes with each pair joined with probability 1/2, directed
// along a random order of the nodes; integer draws only, so that every
// standard library gives the same graph.
inline bit_graph random_dag(int n, std::mt19937& gen) {
  std::vector<int> rank(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) rank[i] = i;
  for (int i = n - 1; i > 0; --i) std::swap(rank[i], rank[gen() % static_cast<unsigned>(i + 1)]);
  bit_graph g = make_bit_graph(n);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (gen() % 2 != 0) continue;
      if (rank[i] < rank[j]) {
        set_entry(g, i, j, 1);
      } else {
        set_entry(g, j, i, 1);
      }
    }
  }
  return g;
}

// Turns the arrows of `g` that are neither complex nor protected into lines,
// the first such arrow (by tail, then head) at a time, until none is left
// whose line would close no cycle through an arrow.
inline void turn_open_arrows_into_lines(bit_graph& g) {
  using namespace packed::rows;
  const int n = node_count(g);
  const int words = g.out.words;
  validity_workspace ws = make_validity_workspace(n);
  bit_matrix reach = make_bit_matrix(n);
  bit_matrix marks = make_bit_matrix(n);
  std::vector<word> heads(static_cast<std::size_t>(words));
  std::vector<word> covered(static_cast<std::size_t>(words));
  const auto free_of_arrow_cycles = [&] {
    packed::find_line_components(g, ws);
    return packed::closure_by_components(g, ws, reach);
  };
  if (!free_of_arrow_cycles()) throw std::invalid_argument("a cycle through an arrow");
  for (bool turned = true; turned;) {
    turned = false;
    packed::mark_complexes(g, ws, marks);
    for (int i = 0; i < n && !turned; ++i) {
      // What i's arrows may be protected by: the heads of the complex arrows
      // whose tails i reaches, and all they reach.
      clear(heads.data(), words);
      for_each_bit(reach.row(i), words, [&](int k) { or_into(heads.data(), marks.row(k), words); });
      clear(covered.data(), words);
      for_each_bit(heads.data(), words, [&](int l) { or_into(covered.data(), reach.row(l), words); });
      for (int j = 0; j < n && !turned; ++j) {
        if (!is_arrow(g, i, j) || marks.test(i, j) || test(covered.data(), j)) continue;
        set_entry(g, j, i, 1);
        turned = free_of_arrow_cycles();
        if (!turned) {
          set_entry(g, j, i, 0);
          free_of_arrow_cycles();  // the closure and components of g again
        }
      }
    }
  }
}

// The largest chain graph of a random DAG of density 1/2 (seed `seed`),
// then `iterations` of the plain walk from it (seed + 1). Some DAGs end with
// an unprotected arrow that no line may replace, a graph the walk could
// never leave: the next DAG of the same stream is taken instead.
inline graph_matrix dense_typical_state(int n, std::uint32_t seed, std::int64_t iterations) {
  std::mt19937 gen(seed);
  bit_graph g = make_bit_graph(n);
  bit_matrix reach = make_bit_matrix(n);
  bit_matrix marks = make_bit_matrix(n);
  validity_workspace ws = make_validity_workspace(n);
  do {
    g = random_dag(n, gen);
    turn_open_arrows_into_lines(g);
  } while (!packed::is_valid(g, reach, marks, ws));
  packed_engine e(std::move(g));
  std::mt19937 walk(seed + 1);
  std::int64_t success = 0;
  run_chain(e, success, iterations, walk);
  graph_matrix out = make_matrix(n);
  to_graph_matrix(e.graph, out);
  return out;
}

#ifdef OMBREL_TYPICAL_STATES
// The recorded state on n = 50 or 100 nodes.
inline graph_matrix recorded_typical_state(int n) {
  return read_sample_file(std::string(OMBREL_TYPICAL_STATES) + "/n" + std::to_string(n) +
                          ".csv");
}
#endif
