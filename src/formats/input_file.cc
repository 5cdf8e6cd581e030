#include "formats/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

input_file::input_file(const std::string& name) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer, and a stop
  // signal, whose handler lets system calls go on, would not end the wait.
  fd_ = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = "cannot open the file: ";
    error_ += std::strerror(errno);
    return;
  }
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    error_ = "cannot read the file: ";
    error_ += std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    error_ = "not a regular file";
  } else {
    size_ = static_cast<std::uintmax_t>(info.st_size);
  }
}

input_file::~input_file() {
  if (fd_ >= 0) close(fd_);
}

bool input_file::read(std::string& text, std::uintmax_t count) {
  if (!ok()) return false;
  // What next_line read ahead comes first.
  if (at_ < buffer_.size()) {
    const std::size_t ahead = buffer_.size() - at_;
    const std::size_t take = count < ahead ? static_cast<std::size_t>(count) : ahead;
    text.append(buffer_, at_, take);
    at_ += take;
    count -= take;
  }
  // Room taken once for what the file holds: a sample file of thousands
  // of nodes is hundreds of megabytes.
  text.reserve(text.size() + static_cast<std::size_t>(std::min(count, size_ + 1)));
  return end_ || read_more(text, count);
}

bool input_file::read_more(std::string& text, std::uintmax_t count) {
  constexpr std::uintmax_t chunk = std::uintmax_t{1} << 24U;
  while (count > 0) {
    const std::size_t want = static_cast<std::size_t>(count < chunk ? count : chunk);
    const std::size_t old = text.size();
    text.resize(old + want);
    const ssize_t got = ::read(fd_, text.data() + old, want);
    if (got < 0) {
      text.resize(old);
      if (errno == EINTR) continue;
      error_ = "cannot read the file: ";
      error_ += std::strerror(errno);
      return false;
    }
    text.resize(old + static_cast<std::size_t>(got));
    if (got == 0) {
      end_ = true;
      break;
    }
    count -= static_cast<std::uintmax_t>(got);
  }
  return true;
}

bool input_file::next_line(std::string& line, std::size_t longest, bool& ended) {
  line.clear();
  ended = false;
  for (;;) {
    const std::size_t nl = buffer_.find('\n', at_);
    const std::size_t end = nl == std::string::npos ? buffer_.size() : nl;
    if (end - at_ > longest) {
      error_ = "a line longer than ";
      error_ += std::to_string(longest);
      error_ += " bytes";
      return false;
    }
    if (nl != std::string::npos || end_) {
      if (nl == std::string::npos && at_ == buffer_.size()) return false;
      line.assign(buffer_, at_, end - at_);
      ended = nl != std::string::npos;
      at_ = ended ? nl + 1 : end;
      return true;
    }
    buffer_.erase(0, at_);
    at_ = 0;
    // Room for a read beside a line begun, kept from read to read.
    buffer_.reserve(std::size_t{1} << 17U);
    if (!ok() || !read_more(buffer_, std::uintmax_t{1} << 16U)) return false;
  }
}

std::string too_large(std::uintmax_t size, std::uintmax_t most, std::string_view what) {
  std::string s = std::to_string(size);
  s += " bytes, more than the ";
  s += std::to_string(most);
  s += " bytes ";
  s += what;
  s += " can hold";
  return s;
}

bool read_input_file(const std::string& name, std::uintmax_t most, std::string_view what,
                     std::string& text, std::string& error) {
  input_file file(name);
  if (file.ok() && file.size() > most) {
    error = too_large(file.size(), most, what);
    return false;
  }
  // One byte past the limit tells a file that grew since it was opened.
  if (!file.read(text, most + 1)) {
    error = file.error();
    return false;
  }
  if (text.size() > most) {
    error = too_large(text.size(), most, what);
    return false;
  }
  return true;
}
