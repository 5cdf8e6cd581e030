// The record of a run: a small JSON file beside its files that says how
// the run was made (the program's version, the command as given and every
// option as resolved: the seed, the chains, the bounds and weight, the
// ladder actually used) and, once it ends, how each chain went. It is
// written whole when the run begins and again when it ends, so that the
// analysis never has to be told the settings again.
//
//   pathRun.n<n>.i<its>.json, or pathRun.n<n>.i<its>.chain<I>.json for
//   one task of a job array (--chain I)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/json_writer.h"
#include "job/sampling_job.h"
#include "sampler/walk_rules.h"

// How one chain of the run went.
struct chain_outcome {
  std::uint32_t chain = 0;
  std::string state = "not begun";  // complete, stopped, files failed, left as it was, ...
  std::int64_t samples = 0;         // samples written, over all its runs
  std::int64_t iterations = 0;      // iterations walked, over all its runs
  std::int64_t accepted = 0;        // of them accepted (of the copy at weight 1)
  double seconds = 0;               // its time, over all its runs
  // With replicas: its walkers' round trips from the weight-1 copy to the
  // lowest and back, over all its runs; none when it did not walk in this run.
  std::optional<std::int64_t> round_trips;
};

// Round trips per copy per second of a chain's time: trips / (copies *
// seconds); NaN without time.
double round_trip_rate(std::int64_t trips, std::size_t copies, double seconds);

struct run_record {
  std::string version;
  std::vector<std::string> command;  // as given, the program first
  const sampling_job* job = nullptr;
  bool seed_drawn = false;
  std::string ladder_by;   // with replicas: "the rule", "--replicas", "--ladder", ...
  std::string start_file;  // --start, or empty
  std::string started;     // UTC, ISO 8601
  std::string finished;    // empty while the run goes on
  std::optional<int> exit_status;
  std::vector<chain_outcome> chains;  // by index within the job, once the run ends
};

// The parts every record of a run holds alike: the command line as a list
// of strings, and the bounds as an object ("max_degree": D or null, ...)
// whose lines are indented past `indent`.
std::string json_command(const std::vector<std::string>& command);
std::string json_bounds(const walk_limits& limits, const std::string& indent);
// The head every record begins with, what made it: "program" (ombrel), the
// "mode" of a mode's run ("count", "independent"; a plain run's "" has
// none), "version" and "command".
json_object& add_record_head(json_object& o, std::string_view mode, const std::string& version,
                             const std::vector<std::string>& command);

// path "Run.n" n ".i" n_its [".chain" I] ".json"
std::string run_record_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                                 std::optional<std::uint32_t> task_chain);

// The record's text.
std::string run_record_text(const run_record& r);

// What the analysis takes from a record: how the walk was made.
struct recorded_walk {
  std::int32_t n_vars = 0;
  std::int32_t n_its = 0;
  walk_limits limits;
  bool anneal = false;
  std::size_t copies = 0;  // of each chain under replica exchange; 0: none
  std::int64_t swap_every = 0;
  std::string error;  // empty when the record was read; else what is wrong
};

// Reads the record `name` (as run_record_text writes it).
recorded_walk read_run_record(const std::string& name);
