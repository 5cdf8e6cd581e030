// What a run says of itself once its chains have ended: the record beside
// its files and the closing console lines.
#pragma once

#include <string>
#include <vector>

#include "formats/files.h"
#include "formats/run_record.h"
#include "job/sampling_job.h"

// The time now, UTC, as ISO 8601 ("2026-12-25T11:53:29Z").
std::string utc_now();

// Writes `record` whole to `name`.
file_result write_run_record(const std::string& name, const run_record& record);

// "Done: 2000 samples of 4 chains in 32.3 s, acceptance 0.080; files in s30/",
// from the chains' outcomes and the seconds this run took.
std::string done_line(const sampling_job& job, const std::vector<chain_outcome>& chains,
                      double seconds);

// The folder of the prefix `path`, as the Done line names it ("./" for a
// path without one).
std::string files_folder(const std::string& path);

// With replicas, the line after it: "Round trips: 41 in all, 0.00213 per
// copy per second; fewest in a chain: 2 (chain 3)", over the chains that
// walked in this run: their walkers' round trips from the weight-1 copy to
// the lowest and back, per copy and second of their own time. Empty when
// no chain walked.
std::string round_trips_line(const sampling_job& job, const std::vector<chain_outcome>& chains);
