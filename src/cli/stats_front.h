// The front of ombrel-stats: its command line read against its option
// table into what the report is asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "sampler/walk_rules.h"

struct stats_request {
  std::vector<std::string> paths;  // the files and folders to read
  std::int64_t burn_in = -1;       // -1: each run's own default
  walk_limits limits;              // the bounds and weight the runs were made with
  bool given_limits = false;       // any of them given
  // The reports asked for, each named as given.
  std::optional<std::string> csv;
  std::optional<std::string> json;
  std::optional<std::string> plot;
};

// The options' values, checked before --help and --version are served:
// "" or the first problem. The paths are read too, none of them checked.
std::string read_stats_options(const command_line& cl, stats_request& rq);
