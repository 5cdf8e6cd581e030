// A file a chain writes as it goes, one line per sample: begun afresh, or
// for a chain resumed from its checkpoint cut back to the lines it counts
// and continued, so that the resumed file is the uninterrupted one. Lines
// reach the file at least once a second (or once 64 KiB are waiting), and
// whenever sync() asks, before a checkpoint that counts them is written.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "formats/files.h"

class appended_file {
 public:
  // Opens (and truncates) `name` and writes `head`; status() tells whether
  // that worked.
  appended_file(const std::string& name, std::string_view head);
  // Continues `name`: cuts it to its first `keep_bytes` and appends.
  appended_file(const std::string& name, std::uintmax_t keep_bytes);

  void add(std::string_view text);
  // Writes the lines added so far (none left once finished).
  void sync() {
    if (status_.ok() && !buffer_.empty()) flush();
  }
  // Writes what is left and closes the file.
  file_result finish();
  file_result status() const { return status_; }

 private:
  void flush();

  std::ofstream file_;
  std::string buffer_;
  std::chrono::steady_clock::time_point last_flush_;
  file_result status_;
};
