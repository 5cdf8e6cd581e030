#include "run/services/run_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Chain numbers are 32-bit, so the plain run's byte lies beyond them all.
constexpr off_t plain_byte = off_t{1} << 32U;

struct byte_range {
  off_t start;
  off_t length;  // 0: to the end, however far it grows
};

flock lock_request(short type, byte_range r) {
  flock l{};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = r.start;
  l.l_len = r.length;
  return l;
}

// Whether `fd` is still the file named `name`: another run may have removed
// it (and another made a new one) between our open and our lock.
bool still_named(int fd, const std::string& name) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && stat(name.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::string held_message(const std::string& name, std::optional<off_t> chain, const flock& holder) {
  std::string what = chain ? "ombrel: the files of chain " + std::to_string(*chain)
                           : std::string("ombrel: these files");
  what += " are being written by process ";
  what += std::to_string(holder.l_pid);
  what += " (it holds the lock ";
  what += name;
  what += "); wait until it ends, or write under another path";
  return what;
}

}  // namespace

std::string lock_file_name(const std::string& path, std::int32_t n, std::int32_t n_its) {
  return path + "Lock.n" + std::to_string(n) + ".i" + std::to_string(n_its) + ".lock";
}

std::string mode_lock_file_name(const std::string& path, std::int32_t n, std::string_view mode) {
  return path + "Lock.n" + std::to_string(n) + "." + std::string(mode) + ".lock";
}

run_lock::run_lock(run_lock&& other) noexcept
    : name_(std::move(other.name_)), fd_(std::exchange(other.fd_, -1)) {}

run_lock::~run_lock() {
  if (fd_ < 0) return;
  // Our range goes first, so that of two runs ending together the later
  // finds the file free and removes it.
  flock whole = lock_request(F_UNLCK, {0, 0});
  fcntl(fd_, F_SETLK, &whole);
  whole.l_type = F_WRLCK;
  // Removed only while no run holds any part of it; one that opened it
  // before sees by still_named() that it is gone, and starts over.
  if (fcntl(fd_, F_SETLK, &whole) == 0 && still_named(fd_, name_)) unlink(name_.c_str());
  close(fd_);
}

run_lock::taken run_lock::take(const std::string& name, bool chains, std::uint32_t first,
                               std::uint32_t count) {
  const byte_range ours = chains ? byte_range{static_cast<off_t>(first), static_cast<off_t>(count)}
                                 : byte_range{plain_byte, 1};
  taken t;
  for (;;) {
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      t.error = "Cannot open the output file. " + name + ": " + std::strerror(errno);
      return t;
    }
    flock request = lock_request(F_WRLCK, ours);
    if (fcntl(fd, F_SETLK, &request) == 0) {
      if (still_named(fd, name)) {
        t.lock.emplace(run_lock(name, fd));
        return t;
      }
      close(fd);
      continue;
    }
    const int error = errno;
    if (error != EAGAIN && error != EACCES) {
      t.error = "ombrel: cannot lock " + name + ": " + std::strerror(error);
      close(fd);
      return t;
    }
    flock holder = lock_request(F_WRLCK, ours);
    const bool known = fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
    close(fd);
    // A holder that let go in the meantime leaves the names free, and one
    // that holds the whole file is a run that ended and removes it: try again.
    if (!known || holder.l_len == 0) continue;
    const std::optional<off_t> chain =
        chains ? std::optional<off_t>(std::max(holder.l_start, ours.start)) : std::nullopt;
    t.error = held_message(name, chain, holder);
    return t;
  }
}
