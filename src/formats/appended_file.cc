/*
 * Gathers text in a buffer and hands it to the stream when 64 KiB wait or a second has passed
 * since the last flush. The first failure stays in `status_`, after which add(), sync() and
 * finish() write nothing more.
 */
#include "formats/appended_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

appended_file::appended_file(const std::string& name, std::string_view head)
    : file_(name, std::ios::out | std::ios::trunc),
      last_flush_(std::chrono::steady_clock::now()) {
  if (!file_.is_open()) {
    status_ = {file_status::cannot_open, errno};
    return;
  }
  // Flushed at once, so that status() already covers the head's write.
  buffer_ = head;
  flush();
}

appended_file::appended_file(const std::string& name, std::uintmax_t keep_bytes)
    : last_flush_(std::chrono::steady_clock::now()) {
  std::error_code ec;
  // Cut before opening: append mode then continues exactly at the new end.
  std::filesystem::resize_file(name, keep_bytes, ec);
  if (ec) {
    status_ = {file_status::cannot_write, ec.value()};
    return;
  }
  file_.open(name, std::ios::out | std::ios::app);
  if (!file_.is_open()) status_ = {file_status::cannot_open, errno};
}

void appended_file::add(std::string_view text) {
  if (!status_.ok()) return;
  buffer_ += text;
  constexpr std::size_t buffer_limit = std::size_t{1} << 16;
  // The clock is looked at only when text is added.
  if (buffer_.size() >= buffer_limit ||
      std::chrono::steady_clock::now() - last_flush_ >= std::chrono::seconds(1)) {
    flush();
  }
}

void appended_file::flush() {
  file_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  file_.flush();
  buffer_.clear();
  last_flush_ = std::chrono::steady_clock::now();
  if (!file_ && status_.ok()) status_ = {file_status::cannot_write, errno};
}

file_result appended_file::finish() {
  if (!status_.ok()) return status_;
  flush();
  file_.close();
  // Closing can fail too, so the stream is tested once more.
  if (!file_ && status_.ok()) status_ = {file_status::cannot_write, errno};
  return status_;
}
