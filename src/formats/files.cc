/*
 * Composes the names of the output files and puts each file in place whole. Samples, summaries and
 * ready-made texts all go through write_whole_file_by, which fills a temporary file and renames it
 * only after a clean close. Failures come back as a status with the errno of the first step that
 * failed, and file_problem turns that into a message. The names are built from a few shared
 * pieces, so the same path, n, n_its and chain lead to the same file each time.
 */
#include "formats/files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <functional>
#include <string>

namespace {

// The folder keeps its slash, ready to have a name appended: "out/run" gives "out/", "/run" gives
// "/", and "run" gives ".".
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Chain 0 is a named chain and gives ".chain0"; only an absent chain gives nothing.
std::string chain_part(std::optional<std::uint32_t> chain) {
  return chain ? ".chain" + std::to_string(*chain) : std::string();
}

}  // namespace

// With path "out/", lead "Trace.n", n 5, n_its 1000, chain 2 and ending ".csv" the name is
// "out/Trace.n5.i1000.chain2.csv".
std::string per_chain_file_name(const std::string& path, std::string_view lead, std::int32_t n,
                                std::int32_t n_its, std::optional<std::uint32_t> chain,
                                std::string_view ending) {
  std::ostringstream name;
  name << path << lead << n << ".i" << n_its << chain_part(chain) << ending;
  return name.str();
}

namespace {

// path "Vorn.n" n ".it" n_its [".chain" k] ".sample": a sample's name before
// its number.
std::string sample_prefix(const std::string& path, std::int32_t n, std::int32_t n_its,
                          std::optional<std::uint32_t> chain) {
  std::ostringstream prefix;
  prefix << sample_names_start(path, n) << n_its << chain_part(chain) << ".sample";
  return prefix.str();
}

}  // namespace

std::string sample_names_start(const std::string& path, std::int32_t n) {
  return path + "Vorn.n" + std::to_string(n) + ".it";
}

std::string sample_file_name(const std::string& path, std::int32_t n,
                             std::int32_t n_its, std::optional<std::uint32_t> chain,
                             std::int64_t s) {
  // chain_names::sample puts the same pieces together from the stored prefix; the two must keep
  // giving the same name.
  return sample_prefix(path, n, n_its, chain) + std::to_string(s) + ".rNet";
}

std::string summary_file_name(const std::string& path, std::int32_t n,
                              std::int32_t n_its, std::optional<std::uint32_t> chain) {
  return per_chain_file_name(path, "TessivarSummary.n", n, n_its, chain, ".txt");
}

std::string trace_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                            std::optional<std::uint32_t> chain) {
  return per_chain_file_name(path, "Trace.n", n, n_its, chain, ".csv");
}

std::string checkpoint_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                                 std::optional<std::uint32_t> chain) {
  return per_chain_file_name(path, "Checkpoint.n", n, n_its, chain, ".txt");
}

std::string exchange_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                               std::optional<std::uint32_t> chain) {
  return per_chain_file_name(path, "Exchange.n", n, n_its, chain, ".csv");
}

std::string digraph6_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                               std::optional<std::uint32_t> chain) {
  return per_chain_file_name(path, "Samples.n", n, n_its, chain, ".d6");
}

chain_names chain_names_for(const std::string& path, std::int32_t n, std::int32_t n_its,
                             std::optional<std::uint32_t> chain) {
  // The values fill chain_names by position. All its members are strings, so an order that differs
  // from the declaration would still compile and mix up the files.
  return {sample_prefix(path, n, n_its, chain), summary_file_name(path, n, n_its, chain),
          trace_file_name(path, n, n_its, chain), checkpoint_file_name(path, n, n_its, chain),
          exchange_file_name(path, n, n_its, chain), digraph6_file_name(path, n, n_its, chain)};
}

file_result write_whole_file_by(const std::string& name,
                                const std::function<bool(std::FILE*)>& write) {
  // Lying in the same folder as `name`, the file can be renamed without crossing file systems. The
  // process id keeps two processes apart; within one process a name must have one writer at a
  // time.
  const std::string temporary = name + ".writing." + std::to_string(getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return {file_status::cannot_open, errno};
  // The callers hand over large pieces: each goes out in one system call
  // rather than through the stream's small buffer.
  std::setvbuf(file, nullptr, _IONBF, 0);
  file_result result;
  // Write errors (a full disk) surface at the latest when the file is closed.
  if (!write(file) || std::fflush(file) != 0) result = {file_status::cannot_write, errno};
  // fclose stands first in the test so that the file is closed on the failure path too;
  // result.ok() then keeps the errno of an earlier failure.
  if (std::fclose(file) != 0 && result.ok()) result = {file_status::cannot_write, errno};
  // Reached with the content written and closed. The rename replaces an existing file of that name
  // in one step, so a reader sees the old file or the new one.
  if (result.ok() && std::rename(temporary.c_str(), name.c_str()) != 0) {
    result = {file_status::cannot_write, errno};
  }
  // The errno is already held in `result`, so removing the file cannot overwrite the reason.
  if (!result.ok()) std::remove(temporary.c_str());
  return result;
}

// Empty content is a success: fwrite returns 0, which equals the size, and an empty file is made.
file_result write_whole_file(const std::string& name, const std::string& content) {
  return write_whole_file_by(name, [&content](std::FILE* file) {
    return std::fwrite(content.data(), 1, content.size(), file) == content.size();
  });
}

file_result check_output_prefix(const std::string& path) {
  // A prefix may end in the start of a file name, as in "out/run-", so the probe goes into the
  // folder part alone.
  const std::string probe = folder_of(path) + ".ombrel-probe." + std::to_string(getpid());
  std::FILE* file = std::fopen(probe.c_str(), "wb");
  if (file == nullptr) return {file_status::cannot_open, errno};
  std::fclose(file);
  std::remove(probe.c_str());
  return {};
}

namespace {

// A sample's text is made whole in memory up to this size (a sample of up
// to 1446 nodes, one system call), and written in pieces of this size
// beyond, so that a sample of many nodes needs no 2n^2 bytes of text beside
// the graph.
constexpr std::size_t sample_text_bound = std::size_t{4} << 20;

}  // namespace

file_result write_sample_file(const std::string& name, const bit_matrix& adjacency) {
  const int n = adjacency.n;
  std::string text;
  for (int k = 1; k <= n; ++k) {
    if (k > 1) text += ',';
    text += 'V';
    text += std::to_string(k);
  }
  text += '\n';
  // Each row is n digits, each followed by a comma and the last by the line
  // end.
  const std::size_t row_chars = 2 * static_cast<std::size_t>(n);
  const std::size_t whole = text.size() + static_cast<std::size_t>(n) * row_chars;
  // Room for the whole text if it is within the bound, but never less than the header and one row,
  // so that a row always fits. For n = 3 the header takes 9 characters and each row 6, 27 in all.
  text.reserve(std::max(std::min(whole, sample_text_bound), text.size() + row_chars));
  return write_whole_file_by(name, [&](std::FILE* file) {
    const auto put = [&] {
      const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
      text.clear();
      return written;
    };
    for (int r = 0; r < n; ++r) {
      // The capacity is the size of a piece: the text goes out when the next row would no longer
      // fit, so no row makes the buffer grow.
      if (text.size() + row_chars > text.capacity() && !put()) return false;
      const std::size_t at = text.size();
      text.resize(at + row_chars);
      char* p = text.data() + at;
      // Column c is bit c % 64 of word c / 64: column 70 is bit 6 of word 1.
      const word* bits = adjacency.row(r);
      for (int c = 0; c < n; ++c) {
        *p++ = static_cast<char>('0' + ((bits[c >> 6] >> (c & 63)) & 1U));
        *p++ = ',';
      }
      // Turns the comma after the last digit into the line end. With n = 0 the loop is not
      // entered, so p[-1] always lies in the row.
      p[-1] = '\n';
    }
    return put();
  });
}

file_result write_summary_file(const std::string& name,
                               std::int64_t success_count,
                               std::int32_t n_samples, std::int32_t n_its,
                               std::chrono::steady_clock::time_point start) {
  // The clock is read here, before the file is opened, so writing the summary is not part of the
  // time. Whole milliseconds are kept: 1234 is written as 1.234.
  const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
  // Both factors become doubles before they are multiplied: 100000 samples of 100000 iterations
  // would overflow 32 bits.
  const double ratio = static_cast<double>(success_count) /
                       (static_cast<double>(n_samples) * static_cast<double>(n_its));
  std::ostringstream text;
  text << "Percentage of success: " << ratio
       << " Time taken: " << static_cast<double>(elapsed_ms) / 1000.0 << " seconds";
  return write_whole_file(name, text.str());
}

// Meant for a failed `r` only: any status but cannot_open gets the message about writing.
std::string file_problem(const file_result& r, const std::string& name) {
  return (r.status == file_status::cannot_open ? "Cannot open the output file. "
                                               : "Cannot write the output file. ") +
         name + ": " + std::strerror(r.error);
}
