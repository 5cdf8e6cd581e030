// The run driver: command line, console messages, the loop over samples and
// the output files.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "../graph/graph.h"

struct run_options {
  std::int32_t n_vars = 0;
  std::int32_t n_its = 0;
  std::int32_t n_samples = 0;
  std::string path;
  std::uint32_t seed = 0;
  bool seed_given = false;
  bool verify = false;
};

enum class file_status : std::uint8_t { ok, cannot_open, cannot_write };

// path "Vorn.n" n ".it" n_its ".sample" s ".rNet"
std::string sample_file_name(const std::string& path, std::int32_t n,
                             std::int32_t n_its, std::int64_t s);
// path "TessivarSummary.n" n ".i" n_its ".txt"
std::string summary_file_name(const std::string& path, std::int32_t n,
                              std::int32_t n_its);

// A header of labels V1..Vn, then one line of comma-separated 0/1 per row.
file_status write_sample_file(const std::string& name, const graph_matrix& graph);

// One line, no line ending: the fraction of accepted moves and the seconds
// elapsed since `start`, measured once the file is open.
file_status write_summary_file(const std::string& name,
                               std::int64_t success_count,
                               std::int32_t n_samples, std::int32_t n_its,
                               std::chrono::steady_clock::time_point start);

// Parses a decimal integer in [lo, hi]; the whole text must be the number.
bool parse_integer(const char* text, std::int64_t lo, std::int64_t hi,
                   std::int64_t& value);

// The whole program; returns the exit status.
int run_ombrel(int argc, const char* const* argv, std::ostream& out,
               std::ostream& err);
