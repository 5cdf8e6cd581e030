// Temporary files left by killed runs: every file is written as
// NAME.writing.PID and renamed to NAME once whole (see write_whole_file), so
// a run killed in between leaves the temporary behind. The run that holds
// the lock on NAME removes it.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "job/sampling_job.h"
#include "run/resume_plan.h"

// Under the prefix `path`, the temporary files whose NAME `ours` takes and
// whose process no longer runs on this machine.
std::vector<std::string> stale_temporaries(const std::string& path,
                                           const std::function<bool(std::string_view)>& ours);

// Whether `name` is one of the files the chains of `job` write under a
// temporary name first: samples, summaries, checkpoints, exchange files.
bool written_whole_by(const sampling_job& job, std::string_view name);

// Removes the stale temporaries of the files of `job`, whose lock this run
// holds, and says which on `out`.
void remove_stale_temporaries(const sampling_job& job, std::ostream& out);
// The same for the files whose NAME `ours` takes.
void remove_stale_temporaries(const std::string& path,
                              const std::function<bool(std::string_view)>& ours,
                              std::ostream& out);

// Removes, before a run writes anything, every file of the names of each
// chain of `job` that starts afresh (as `starts` says; empty: all) left by
// an earlier run of those names: its samples of any number, summary,
// checkpoint, trace, digraph6 samples and exchange file. A fresh chain
// overwrites its names; what it would not overwrite (the higher-numbered
// samples of a longer run, a trace it does not write) would otherwise be
// read as its own. Says on `out` how many it removed.
void remove_earlier_files(const sampling_job& job, const std::vector<chain_start>& starts,
                          std::ostream& out);
