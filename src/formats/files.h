// The output files: their names and their formats.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "graph/packed_graph.h"

enum class file_status : std::uint8_t { ok, cannot_open, cannot_write };

// How writing a file went, with the system's error number when it failed.
struct file_result {
  file_status status = file_status::ok;
  int error = 0;  // errno
  bool ok() const { return status == file_status::ok; }
};

// The message of a failed `r` for the file `name`: "Cannot open the output
// file. NAME: REASON" or "Cannot write the output file. NAME: REASON".
std::string file_problem(const file_result& r, const std::string& name);

// Writes `content` under a temporary name beside `name` (`name` then
// ".writing." and the process id), closes it, and only then renames it to
// `name`: a run that dies at any moment leaves no cut file under a final
// name. On failure the temporary file is removed.
file_result write_whole_file(const std::string& name, const std::string& content);

// The same with the content written by `write` into the open temporary
// file (false: a write failed, errno telling why), for a file too large to
// be made whole in memory first. The file is unbuffered: `write` hands it
// large pieces.
file_result write_whole_file_by(const std::string& name,
                                const std::function<bool(std::FILE*)>& write);

// Whether files can be made under the prefix `path` (its folder exists and
// takes new files), found by writing and removing a small probe file, so
// that a bad path stops a run before it computes anything.
file_result check_output_prefix(const std::string& path);

// The names "Vorn", "TessivarSummary" and the summary's "Percentage of
// success" stay as they are: users' scripts look for them.
// A run of named chains puts ".chain" k before the sample number or ".txt";
// a plain run names no chain.
// path "Vorn.n" n ".it" n_its [".chain" k] ".sample" s ".rNet"
std::string sample_file_name(const std::string& path, std::int32_t n,
                             std::int32_t n_its, std::optional<std::uint32_t> chain,
                             std::int64_t s);
// path "Vorn.n" n ".it": how the names of every sample of n nodes under
// path begin, whatever their n_its, chain and number.
std::string sample_names_start(const std::string& path, std::int32_t n);
// path `lead` n ".i" n_its [".chain" k] `ending`: the form of every file
// written once per chain (and of the run's record).
std::string per_chain_file_name(const std::string& path, std::string_view lead, std::int32_t n,
                                std::int32_t n_its, std::optional<std::uint32_t> chain,
                                std::string_view ending);

// path "TessivarSummary.n" n ".i" n_its [".chain" k] ".txt"
std::string summary_file_name(const std::string& path, std::int32_t n,
                              std::int32_t n_its, std::optional<std::uint32_t> chain);

// path "Trace.n" n ".i" n_its [".chain" k] ".csv"
std::string trace_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                            std::optional<std::uint32_t> chain);

// path "Checkpoint.n" n ".i" n_its [".chain" k] ".txt"
std::string checkpoint_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                                 std::optional<std::uint32_t> chain);

// path "Exchange.n" n ".i" n_its [".chain" k] ".csv"
std::string exchange_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                               std::optional<std::uint32_t> chain);

// path "Samples.n" n ".i" n_its [".chain" k] ".d6"
std::string digraph6_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                               std::optional<std::uint32_t> chain);

// Every file of one chain, named once when the chain begins.
struct chain_names {
  std::string sample_prefix;  // the name of sample s without s and ".rNet"
  std::string summary;
  std::string trace;
  std::string checkpoint;
  std::string exchange;  // with replica exchange
  std::string digraph6;  // every sample as a digraph6 line

  std::string sample(std::int64_t s) const { return sample_prefix + std::to_string(s) + ".rNet"; }
};
chain_names chain_names_for(const std::string& path, std::int32_t n, std::int32_t n_its,
                             std::optional<std::uint32_t> chain);

// A header of labels V1..Vn, then one line of comma-separated 0/1 per row of
// `adjacency` (entry [r][c] = graph[r][c]: the out-rows of a packed graph).
file_result write_sample_file(const std::string& name, const bit_matrix& adjacency);

// One line, no line ending: the fraction of accepted moves and the seconds
// elapsed since `start`, measured once the file is open.
file_result write_summary_file(const std::string& name,
                               std::int64_t success_count,
                               std::int32_t n_samples, std::int32_t n_its,
                               std::chrono::steady_clock::time_point start);
