#include "run/services/memory_limits.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string read_small_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\n");
  return s.substr(first, last - first + 1);
}

std::optional<std::uint64_t> plain_number(std::string_view s) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The lines of `text`, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const auto begin = line.find_first_not_of(' ', at);
    if (begin == std::string_view::npos) break;
    const auto end = line.find(' ', begin);
    words.push_back(line.substr(begin, end == std::string_view::npos ? end : end - begin));
    at = end == std::string_view::npos ? line.size() : end;
  }
  return words;
}

// Whether the comma-separated `list` holds `item`.
bool lists(std::string_view list, std::string_view item) {
  for (std::string_view rest = list;;) {
    const auto comma = rest.find(',');
    if (rest.substr(0, comma) == item) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

std::string joined(const std::string& a, std::string_view b) {
  std::string path = a;
  if (path.empty() || path.back() != '/') path += '/';
  path += b;
  return path;
}

// The tightest limit among the files, each the nearest first.
std::optional<memory_limit> cgroup_limit(const cgroup_mount& m, const std::string& path,
                                         std::string_view file) {
  std::optional<memory_limit> tightest;
  for (const std::string& name : cgroup_limit_files(m, path, file)) {
    const std::optional<double> bytes = cgroup_limit_bytes(read_small_file(name));
    if (bytes && (!tightest || *bytes < tightest->bytes)) {
      tightest = memory_limit{*bytes, "allowed by the cgroup limit " + name};
    }
  }
  return tightest;
}

double mapped_bytes() {
  std::istringstream statm(read_small_file("/proc/self/statm"));
  double pages = 0;
  statm >> pages;
  const long page_size = sysconf(_SC_PAGE_SIZE);
  return statm && page_size > 0 ? pages * static_cast<double>(page_size) : 0.0;
}

// The address space a new thread's stack takes.
double thread_stack_bytes() {
  pthread_attr_t attr;
  std::size_t size = 0;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return static_cast<double>(size);
}

}  // namespace

double meminfo_available_bytes(std::string_view meminfo) {
  for (const std::string_view line : lines_of(meminfo)) {
    const std::vector<std::string_view> w = words_of(line);
    if (w.size() == 3 && w[0] == "MemAvailable:" && w[2] == "kB") {
      if (const auto kb = plain_number(w[1])) return static_cast<double>(*kb) * 1024.0;
    }
  }
  return 0.0;
}

std::optional<double> cgroup_limit_bytes(std::string_view text) {
  const std::optional<std::uint64_t> v = plain_number(trimmed(text));
  // v1 writes "no limit" as the largest page-aligned 63-bit number.
  if (!v || *v >= (std::uint64_t{1} << 62U)) return std::nullopt;
  return static_cast<double>(*v);
}

cgroup_mounts parse_mountinfo(std::string_view mountinfo) {
  cgroup_mounts mounts;
  for (const std::string_view line : lines_of(mountinfo)) {
    // "ID PARENT MAJ:MIN ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER_OPTIONS"
    const std::vector<std::string_view> w = words_of(line);
    std::size_t dash = 6;
    while (dash < w.size() && w[dash] != "-") ++dash;
    if (dash + 1 >= w.size()) continue;
    const cgroup_mount m{std::string(w[4]), std::string(w[3])};
    const std::string_view type = w[dash + 1];
    if (type == "cgroup2" && !mounts.unified) {
      mounts.unified = m;
    } else if (type == "cgroup" && dash + 3 < w.size() && lists(w[dash + 3], "memory") &&
               !mounts.memory) {
      mounts.memory = m;
    }
  }
  return mounts;
}

cgroup_paths parse_proc_cgroup(std::string_view text) {
  cgroup_paths paths;
  for (const std::string_view line : lines_of(text)) {
    // "ID:CONTROLLERS:PATH"; the path itself may hold colons.
    const auto first = line.find(':');
    const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (id == "0" && controllers.empty()) {
      paths.unified = path;
    } else if (lists(controllers, "memory")) {
      paths.memory = path;
    }
  }
  return paths;
}

std::vector<std::string> cgroup_limit_files(const cgroup_mount& m, const std::string& path,
                                            std::string_view file) {
  // The mount shows the cgroup m.root at m.point; the path is below it.
  std::string below;
  if (m.root == "/") {
    below = path;
  } else if (path == m.root || path.starts_with(m.root + "/")) {
    below = path.substr(m.root.size());
  } else {
    return {};
  }
  std::vector<std::string> files;
  for (;;) {
    while (!below.empty() && below.back() == '/') below.pop_back();
    files.push_back(joined(m.point + below, file));
    if (below.empty()) break;
    below.erase(below.rfind('/'));
  }
  return files;
}

double physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page_size > 0) {
    return static_cast<double>(pages) * static_cast<double>(page_size);
  }
  return 0.0;
}

memory_limit smallest_limit(const std::vector<memory_limit>& limits) {
  memory_limit smallest;
  for (const memory_limit& l : limits) {
    if (l.bytes > 0 && (smallest.bytes <= 0 || l.bytes < smallest.bytes)) smallest = l;
  }
  return smallest;
}

memory_limit usable_memory(unsigned threads) {
  std::vector<memory_limit> limits;
  if (const double available = meminfo_available_bytes(read_small_file("/proc/meminfo"));
      available > 0) {
    limits.push_back({available, "available on this machine, MemAvailable"});
  } else {
    limits.push_back({physical_memory_bytes(), "on this machine"});
  }
  const cgroup_mounts mounts = parse_mountinfo(read_small_file("/proc/self/mountinfo"));
  const cgroup_paths paths = parse_proc_cgroup(read_small_file("/proc/self/cgroup"));
  std::optional<memory_limit> cgroup;
  if (mounts.unified && paths.unified) {
    cgroup = cgroup_limit(*mounts.unified, *paths.unified, "memory.max");
  }
  if (!cgroup && mounts.memory && paths.memory) {
    cgroup = cgroup_limit(*mounts.memory, *paths.memory, "memory.limit_in_bytes");
  }
  if (cgroup) limits.push_back(*cgroup);
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    // What the process maps already (its code, its libraries) counts too,
    // and so do the stacks of the threads it will start; at least a byte is
    // left, so that the limit stays known.
    // (glibc also gives each thread a heap of its own, which reserves 64 MiB.)
    constexpr double thread_heap = 64.0 * 1024 * 1024;
    const double per_thread = thread_stack_bytes() + thread_heap;
    const double reserved = threads > 1 ? threads * per_thread : 0.0;
    const double left = static_cast<double>(as.rlim_cur) - mapped_bytes() - reserved;
    std::string what = "left under the address-space limit, ulimit -v";
    if (threads > 1) {
      what += ", beside the stacks and heaps of " + std::to_string(threads) + " threads (about " +
              std::to_string(static_cast<long long>(reserved / 1e6)) + " MB)";
    }
    limits.push_back({left > 1 ? left : 1, what});
  }
  return smallest_limit(limits);
}
