// --start random-dag[:p]: each fresh chain, and each copy of a replica
// chain, begins from the largest chain graph of a random DAG drawn from its
// own stream (sampler/dag_start.h), so that a chain begins from the same
// graph whether it runs alone or among others, and a chain stopped before
// its first checkpoint begins from it again when resumed. The walk's own
// streams are the ones a run from the empty graph would use.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/packed_graph.h"
#include "job/sampling_job.h"

// Whether `value` asks for random-DAG starts ("random-dag" or
// "random-dag:p"); a file of that name is given as ./random-dag.
bool names_dag_start(std::string_view value);

// Reads "random-dag" or "random-dag:p", p a decimal in [0, 1]; returns the
// message naming a bad p, else "".
std::string read_dag_start(std::string_view value, dag_start_request& request);

// The density chain `chain` starts at under `request`.
double start_density(const dag_start_request& request, std::uint32_t chain);

// Copy `copy` of chain `chain` of seed `seed` (copy 0 for a plain chain):
// the largest chain graph of a DAG of start_density on n nodes. None when
// `go_on` answers false on the way: it is asked within the draws and the
// validity tests (graph/build_stop.h), so a signal stops even a start on
// tens of thousands of nodes within a fraction of a second.
std::optional<bit_graph> dag_start_graph(std::int32_t n, std::uint32_t seed,
                                         std::uint32_t chain, std::uint32_t copy,
                                         const dag_start_request& request,
                                         const std::function<bool()>& go_on);

// The starts of a run of independent samples under `limits`. Without bounds
// or a weight, every chain's is dag_start_graph's at its spread density.
// With them, the typical graph may lie anywhere between the arrows of a
// DAG's largest chain graph and the lines of an undirected graph (under
// --max-parents 2 it is undirected), so even chains begin from the largest
// chain graph of a random DAG within the bounds and odd ones from a random
// undirected graph within them, both at the spread density times
// 2W / (1 + W) (at most 1), the share of joined pairs a weight W favours.
enum class start_side : std::uint8_t { dag, undirected };
start_side independent_start_side(const walk_limits& limits, std::uint32_t chain);
// "random-dag" or "random-undirected".
const char* start_side_name(start_side side);
double independent_start_density(const walk_limits& limits, std::uint32_t chain);
// None when `go_on` answers false on the way (asked as dag_start_graph
// asks it).
std::optional<bit_graph> independent_start_graph(std::int32_t n, std::uint32_t seed,
                                                 std::uint32_t chain, std::uint32_t copy,
                                                 const walk_limits& limits,
                                                 const std::function<bool()>& go_on);
