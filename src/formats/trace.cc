#include "formats/trace.h"

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <filesystem>
#include <system_error>

std::string trace_header() {
  std::string header = "sample,iteration,accepted";
  for (const std::string_view name : measure_names) {
    header += ',';
    header += name;
  }
  return header;
}

trace_writer::trace_writer(const std::string& name)
    : file_(name, std::ios::out | std::ios::trunc),
      last_flush_(std::chrono::steady_clock::now()) {
  if (!file_.is_open()) {
    status_ = {file_status::cannot_open, errno};
    return;
  }
  buffer_ = trace_header() + '\n';
  flush();
}

trace_writer::trace_writer(const std::string& name, std::uintmax_t keep_bytes)
    : last_flush_(std::chrono::steady_clock::now()) {
  std::error_code ec;
  std::filesystem::resize_file(name, keep_bytes, ec);
  if (ec) {
    status_ = {file_status::cannot_write, ec.value()};
    return;
  }
  file_.open(name, std::ios::out | std::ios::app);
  if (!file_.is_open()) status_ = {file_status::cannot_open, errno};
}

namespace {

void append_number(std::string& out, std::int64_t v) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, end);
}

}  // namespace

void trace_writer::add(std::int64_t sample, std::int64_t iteration, std::int64_t accepted,
                       const graph_measures& m) {
  if (!status_.ok()) return;
  for (const std::int64_t v :
       {sample, iteration, accepted, m.arrows, m.lines, m.edges, m.components,
        m.largest_component, std::int64_t{m.undirected}, std::int64_t{m.directed},
        std::int64_t{m.dag_model}}) {
    append_number(buffer_, v);
    buffer_ += ',';
  }
  buffer_.back() = '\n';
  constexpr std::size_t buffer_limit = std::size_t{1} << 16;
  if (buffer_.size() >= buffer_limit ||
      std::chrono::steady_clock::now() - last_flush_ >= std::chrono::seconds(1)) {
    flush();
  }
}

void trace_writer::flush() {
  file_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  file_.flush();
  buffer_.clear();
  last_flush_ = std::chrono::steady_clock::now();
  if (!file_ && status_.ok()) status_ = {file_status::cannot_write, errno};
}

file_result trace_writer::finish() {
  if (!status_.ok()) return status_;
  flush();
  file_.close();
  if (!file_ && status_.ok()) status_ = {file_status::cannot_write, errno};
  return status_;
}

std::optional<trace_writer> open_chain_trace(bool wanted, const std::string& name,
                                             bool resumed, std::uintmax_t keep_bytes) {
  std::optional<trace_writer> trace;
  if (!wanted) return trace;
  if (resumed) {
    trace.emplace(name, keep_bytes);
  } else {
    trace.emplace(name);
  }
  return trace;
}

std::chrono::steady_clock::time_point chain_start_time(std::chrono::steady_clock::time_point start,
                                                       double elapsed_before) {
  return start - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(elapsed_before));
}
