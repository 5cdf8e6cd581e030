// What a run says of itself once its chains have ended: the record beside
// its files and the closing console line.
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
