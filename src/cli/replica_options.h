// The options of replica exchange: how many copies, the lowest weight or
// the whole ladder, and how often neighbouring copies exchange; and the
// annealed start of a plain walk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/options.h"
#include "sampler/tempering/ladder.h"

inline constexpr std::array<option_spec, 5> replica_option_specs = {{
    {"--replicas", "R", "a number of copies or auto",
     "run R copies of each chain (R from 2 to 1024, or auto)\n"
     "at edge weights from 1 down to --min-weight, evenly\n"
     "spaced in log(weight); after every --swap-every\n"
     "iterations neighbouring copies exchange their graphs.\n"
     "Only the weight-1 copy writes samples; n_its counts its\n"
     "iterations. auto: 1 + n_vars ln(1/min-weight) / 4 copies",
     {2, 1024}},
    {"--min-weight", "W", "a weight",
     "the lowest weight, a decimal number between 0 and 1\n"
     "(default: 0.05, or 1/n_vars when that is lower)",
     {}, "--replicas"},
    {"--ladder", "LIST", "a list of weights",
     "the weights themselves instead: 1,W1,W2,... decreasing", {}, "", "--replicas"},
    {"--swap-every", "K", "a number of iterations",
     "iterations between exchanges, K from 1 up (default 1000)", {1, largest_count}},
    {"--anneal", "", "",
     "without --replicas: raise the edge weight from 0.05 to 1\n"
     "over the first quarter of the run, so that the walk\n"
     "starts among sparse graphs; it does not leave a trap\n"
     "met later"},
}};

// What the command line asks for, before the number of nodes is known.
struct replica_request {
  bool on = false;
  int copies = 0;          // 0: by the rule
  double min_weight = 0;   // 0: by the rule
  std::vector<double> ladder;  // given whole, or empty
  std::int64_t swap_every = default_swap_every;
  bool anneal = false;  // a plain walk with an annealed start instead
};

// Reads the options into `request`; returns the first problem ("" when
// there is none), including options the copies cannot go with.
std::string read_replica_request(const command_line& cl, replica_request& request);

// The ladder for n nodes: the one given, or a geometric one from the rule
// for what is not given.
replica_ladder resolve_ladder(const replica_request& request, int n);

// Up to this many weights the Ladder: line lists them all.
inline constexpr std::size_t most_weights_shown = 8;

// The console lines that say which ladder the run uses, and what of it
// follows the rule; a longer ladder is named in short, its weights left to
// the run's record `record_name`.
void print_ladder(const replica_ladder& ladder, const replica_request& request,
                  const std::string& record_name, std::ostream& out);

// Where the ladder's weights come from, for the run's record.
std::string ladder_source(const replica_request& request);

// Reads "1,0.5,0.2": decimal numbers, the first 1, each below the one
// before and above 0, at least two. Returns the problem ("" when there is
// none).
std::string parse_ladder(std::string_view text, std::vector<double>& weights);
