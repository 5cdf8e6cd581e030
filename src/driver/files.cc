#include <fstream>
#include <sstream>
#include <string>

#include "driver.h"

std::string sample_file_name(const std::string& path, std::int32_t n,
                             std::int32_t n_its, std::int64_t s) {
  std::ostringstream name;
  name << path << "Vorn.n" << n << ".it" << n_its << ".sample" << s << ".rNet";
  return name.str();
}

std::string summary_file_name(const std::string& path, std::int32_t n,
                              std::int32_t n_its) {
  std::ostringstream name;
  name << path << "TessivarSummary.n" << n << ".i" << n_its << ".txt";
  return name.str();
}

namespace {

// Write errors (a full disk) surface at the latest when the file is closed.
file_status close_checked(std::ofstream& file) {
  file.close();
  return file ? file_status::ok : file_status::cannot_write;
}

}  // namespace

file_status write_sample_file(const std::string& name, const graph_matrix& graph) {
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  if (!file.is_open()) return file_status::cannot_open;
  const std::size_t n = graph.size();
  std::string line;
  for (std::size_t k = 1; k <= n; ++k) {
    if (k > 1) line += ',';
    line += 'V';
    line += std::to_string(k);
  }
  line += '\n';
  file << line;
  for (const auto& row : graph) {
    line.clear();
    for (std::size_t c = 0; c < n; ++c) {
      if (c > 0) line += ',';
      line += std::to_string(row[c]);
    }
    line += '\n';
    file << line;
  }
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
  const double ratio = static_cast<double>(success_count) /
                       (static_cast<double>(n_samples) * static_cast<double>(n_its));
  file << "Percentage of success: " << ratio
       << " Time taken: " << static_cast<double>(elapsed_ms) / 1000.0
       << " seconds";
  return close_checked(file);
}
