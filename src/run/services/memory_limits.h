// What memory this process may really use: the smallest of the memory
// available on the machine, the limit of its cgroup and its address-space
// limit (ulimit -v), each read from where the system keeps it. The readers
// of each text are apart, so that they can be tried on fixed texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A number of bytes the process may use, and what sets it, as a message
// names it ("left under the address-space limit, ulimit -v").
struct memory_limit {
  double bytes = 0;  // 0: unknown
  std::string what;
};

// The MemAvailable line of /proc/meminfo, in bytes; 0 when there is none.
double meminfo_available_bytes(std::string_view meminfo);

// A cgroup limit file (memory.max of cgroup v2, memory.limit_in_bytes of
// v1) in bytes; nullopt for "max", for v1's "no limit" (a number near
// 2^63) and for anything else that is not a plain number.
std::optional<double> cgroup_limit_bytes(std::string_view text);

// Where a hierarchy of cgroups is mounted, and which of its cgroups the
// mount shows at its top.
struct cgroup_mount {
  std::string point;  // "/sys/fs/cgroup"
  std::string root;   // "/" or, in some containers, the container's cgroup
};
struct cgroup_mounts {
  std::optional<cgroup_mount> unified;  // cgroup v2
  std::optional<cgroup_mount> memory;   // cgroup v1 with the memory controller
};
// From the text of /proc/self/mountinfo.
cgroup_mounts parse_mountinfo(std::string_view mountinfo);

// The process's cgroups, from the text of /proc/self/cgroup: the v2 path
// (line "0::PATH") and the v1 path of the memory controller.
struct cgroup_paths {
  std::optional<std::string> unified;
  std::optional<std::string> memory;
};
cgroup_paths parse_proc_cgroup(std::string_view text);

// The limit files that bound the cgroup `path` of hierarchy `m`: the file
// `file` of it and of each of its parents up to the mount's top, nearest
// first. Empty when the path lies outside the mount.
std::vector<std::string> cgroup_limit_files(const cgroup_mount& m, const std::string& path,
                                            std::string_view file);

// This machine's physical memory in bytes, 0 when unknown.
double physical_memory_bytes();

// The smallest of the limits, with what sets it; bytes 0 when none is known.
memory_limit smallest_limit(const std::vector<memory_limit>& limits);

// What this process may use now: MemAvailable (or, without it, the
// machine's physical memory), its cgroup's limit (v2, else v1) and its
// address-space limit less what it already maps and the stacks of the
// `threads` threads it will start (none beside itself when 1).
memory_limit usable_memory(unsigned threads);
