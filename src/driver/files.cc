/*
 * Builds the output file names and writes the sample and summary files. The name builders only
 * join text and never touch the disk; a caller passes the finished name to a writer. Each writer
 * truncates an existing file, returns cannot_open at once if the open fails, and otherwise ends in
 * close_checked, so its result also covers errors that buffering delays.
 */
#include "driver/files.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Tests whether a chain is present, not its value: chain 0 gives ".chain0", and no chain gives an
// empty text that leaves the name without this part.
std::string chain_part(std::optional<std::uint32_t> chain) {
  return chain ? ".chain" + std::to_string(*chain) : std::string();
}

}  // namespace

// The path is joined verbatim, so a directory must bring its separator: "out/", n 5, n_its 100,
// chain 2, s 7 gives "out/Vorn.n5.it100.chain2.sample7.rNet".
std::string sample_file_name(const std::string& path, std::int32_t n,
                             std::int32_t n_its, std::optional<std::uint32_t> chain,
                             std::int64_t s) {
  std::ostringstream name;
  name << path << "Vorn.n" << n << ".it" << n_its << chain_part(chain) << ".sample" << s
       << ".rNet";
  return name.str();
}

std::string summary_file_name(const std::string& path, std::int32_t n,
                              std::int32_t n_its, std::optional<std::uint32_t> chain) {
  std::ostringstream name;
  name << path << "TessivarSummary.n" << n << ".i" << n_its << chain_part(chain) << ".txt";
  return name.str();
}

std::string trace_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                            std::optional<std::uint32_t> chain) {
  std::ostringstream name;
  name << path << "Trace.n" << n << ".i" << n_its << chain_part(chain) << ".csv";
  return name.str();
}

namespace {

// Write errors (a full disk) surface at the latest when the file is closed.
file_status close_checked(std::ofstream& file) {
  // Closing flushes the buffer. Stream error bits persist, so the test below also catches a write
  // that failed earlier.
  file.close();
  return file ? file_status::ok : file_status::cannot_write;
}

}  // namespace

file_status write_sample_file(const std::string& name, const bit_matrix& adjacency) {
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  if (!file.is_open()) return file_status::cannot_open;
  const int n = adjacency.n;
  std::string text;
  for (int k = 1; k <= n; ++k) {
    if (k > 1) text += ',';
    text += 'V';
    text += std::to_string(k);
  }
  text += '\n';
  // Each row is n digits, each followed by a comma and the last by the line end.
  const std::size_t header = text.size();
  // For n = 3 a row is 6 characters, such as "0,1,0" and its line end. The arithmetic is in size_t
  // because n * 2n outgrows an int for large n.
  const std::size_t row_chars = 2 * static_cast<std::size_t>(n);
  text.resize(header + static_cast<std::size_t>(n) * row_chars);
  char* p = text.data() + header;
  for (int r = 0; r < n; ++r) {
    // Column c is bit c & 63 of word c >> 6, so column 70 is bit 6 of word 1.
    const word* bits = adjacency.row(r);
    for (int c = 0; c < n; ++c) {
      *p++ = static_cast<char>('0' + ((bits[c >> 6] >> (c & 63)) & 1U));
      *p++ = ',';
    }
    // p stands just past the row's last comma, which becomes the line end.
    p[-1] = '\n';
  }
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  return close_checked(file);
}

file_status write_summary_file(const std::string& name,
                               std::int64_t success_count,
                               std::int32_t n_samples, std::int32_t n_its,
                               std::chrono::steady_clock::time_point start) {
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  if (!file.is_open()) return file_status::cannot_open;
  const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
  // The factors become doubles before multiplying, so the product cannot overflow 32 bits. With no
  // samples or no iterations, 0 / 0 yields a NaN instead of trapping.
  const double ratio = static_cast<double>(success_count) /
                       (static_cast<double>(n_samples) * static_cast<double>(n_its));
  file << "Percentage of success: " << ratio
       << " Time taken: " << static_cast<double>(elapsed_ms) / 1000.0
       << " seconds";
  return close_checked(file);
}
