// The front of ombrel-count, the exact counts on a few nodes: its command
// line read against its option table.
#pragma once

#include <optional>
#include <string>

#include "cli/command_line.h"
#include "sampler/walk_rules.h"

struct exact_count_request {
  int nodes = 0;
  int threads = 0;                  // 0: one per core
  std::optional<std::string> list;  // --list FILE
  bool stats = false;
  walk_limits limits;
  std::optional<std::string> edge_weight;  // as given, for the weighted table's line
};

// The argument N (1 to `most_nodes`) and the options, once --help and
// --version are not asked for; --list only up to `most_listed_nodes`.
// "" or the first problem.
std::string read_exact_count(const command_line& cl, int most_nodes, int most_listed_nodes,
                             exact_count_request& rq);
