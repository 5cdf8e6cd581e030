/*
 * Cleans the folder of a path prefix in two ways, both by matching file names as text. One splits
 * a temporary's name into target and process number, and removes it when the caller's test takes
 * the target and the process has ended. The other builds the names of the chains that start afresh
 * and removes the files that match. In both, the folder part goes in front of a listed name before
 * it is compared, so that it is spelled as the run spells it. Both list first and remove
 * afterwards, so the folder does not change under the listing.
 */
#include "run/stale_files.h"

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>
#include <unordered_set>

#include "formats/files.h"
#include "formats/number_text.h"
#include "formats/run_record.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view writing = ".writing.";

// The folder of the prefix `path` to list, and what its names begin with
// as the run writes them ("" for the working folder).
std::pair<std::string, std::string> folder_of(const std::string& path) {
  // "out/a" gives "out/" twice. "a" lists "." but adds nothing in front, since "./a" would not
  // compare equal to the name the run writes.
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", ""};
  return {path.substr(0, slash + 1), path.substr(0, slash + 1)};
}

// Whether process `pid` runs: kill with no signal finds it, or finds it
// ours not to signal.
bool process_runs(std::int64_t pid) {
  // The number must be positive, as kill takes 0 and negative values for groups of processes; the
  // caller parses from 1.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::vector<std::string> stale_temporaries(const std::string& path,
                                           const std::function<bool(std::string_view)>& ours) {
  std::vector<std::string> stale;
  const auto [folder, folder_part] = folder_of(path);
  std::error_code ec;
  // With the error code, a missing or unreadable folder ends the listing instead of throwing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // The last marker counts, so "a.writing.b.writing.12" is process 12's temporary for
    // "a.writing.b".
    const auto at = file.rfind(writing);
    if (at == std::string::npos) continue;
    std::int64_t pid = 0;
    // The bounds keep the number positive and within 32 bits for the cast in process_runs().
    if (!parse_integer(std::string_view(file).substr(at + writing.size()), 1, 2147483647, pid)) {
      continue;
    }
    const std::string name = folder_part + file.substr(0, at);
    // The test sees the target's name, while the list gets the temporary's own.
    if (ours(name) && !process_runs(pid)) stale.push_back(folder_part + file);
  }
  return stale;
}

bool written_whole_by(const sampling_job& job, std::string_view name) {
  const std::string& p = job.path;
  // Spares building the names of every chain for a file outside the prefix.
  if (!name.starts_with(p)) return false;
  // The run's record, under either of its names.
  if (name == run_record_file_name(p, job.n_vars, job.n_its, std::nullopt) ||
      (job.chains == 1 && job.name_chains &&
       name == run_record_file_name(p, job.n_vars, job.n_its, job.first_chain))) {
    return true;
  }
  for (std::uint32_t index = 0; index < job.chains; ++index) {
    const chain_names files = chain_names_for(p, job.n_vars, job.n_its, job.file_chain(index));
    if (name == files.summary || name == files.checkpoint || name == files.exchange) return true;
    // Sample s of the chain: what comes before and after the number.
    if (name.starts_with(files.sample_prefix) && name.ends_with(".rNet")) {
      std::int64_t s = 0;
      // The number's length is what prefix and ending leave: a name of 17 characters with a prefix
      // of 10 gives 17 - 10 - 5 = 2 digits.
      const std::string_view number =
          name.substr(files.sample_prefix.size(),
                      name.size() - files.sample_prefix.size() - std::string_view(".rNet").size());
      if (parse_integer(number, 1, job.n_samples, s)) return true;
    }
  }
  return false;
}

void remove_stale_temporaries(const sampling_job& job, std::ostream& out) {
  remove_stale_temporaries(
      job.path, [&job](std::string_view name) { return written_whole_by(job, name); }, out);
}

void remove_stale_temporaries(const std::string& path,
                              const std::function<bool(std::string_view)>& ours,
                              std::ostream& out) {
  for (const std::string& file : stale_temporaries(path, ours)) {
    std::error_code ec;
    // False both for a file already gone and for a failure, so only real removals are reported.
    if (fs::remove(file, ec)) {
      out << "Removed " << file << ", left by a run stopped while it wrote it" << std::endl;
    }
  }
}

void remove_earlier_files(const sampling_job& job, const std::vector<chain_start>& starts,
                          std::ostream& out) {
  std::unordered_set<std::string> names;
  std::unordered_set<std::string> sample_prefixes;
  for (std::uint32_t index = 0; index < job.chains; ++index) {
    // A chain past the end of `starts` counts as fresh; a resumed or complete one keeps its files.
    if (index < starts.size() && (starts[index].from_checkpoint || starts[index].complete)) {
      continue;
    }
    const chain_names files = chain_names_for(job.path, job.n_vars, job.n_its, job.file_chain(index));
    names.insert({files.summary, files.checkpoint, files.trace, files.digraph6, files.exchange});
    sample_prefixes.insert(files.sample_prefix);
  }
  if (names.empty()) return;
  const auto [folder, folder_part] = folder_of(job.path);
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = folder_part + it->path().filename().string();
    if (names.contains(name)) {
      found.push_back(name);
      continue;
    }
    // Sample s of a chain: its prefix, then the number and ".rNet".
    constexpr std::string_view ending = ".rNet";
    if (!name.ends_with(ending)) continue;
    // In "ab12.rNet" the search starts at the 2 and stops at the b, index 1, so the prefix to look
    // up is "ab".
    const std::size_t digits = name.find_last_not_of("0123456789", name.size() - ending.size() - 1);
    if (digits == std::string::npos || digits + 1 == name.size() - ending.size()) continue;
    // The number is not held against n_samples, so samples beyond this job's last one go too.
    if (sample_prefixes.contains(name.substr(0, digits + 1))) found.push_back(name);
  }
  std::size_t removed = 0;
  std::string first;
  for (const std::string& name : found) {
    std::error_code gone;
    // Only files: a folder under such a name is the user's.
    if (!fs::is_regular_file(fs::symlink_status(name, gone)) && !fs::is_symlink(name, gone)) {
      continue;
    }
    if (fs::remove(name, gone)) {
      ++removed;
      // Listing order is unspecified; the smallest name gives the same message each time.
      if (first.empty() || name < first) first = name;
    }
  }
  if (removed > 0) {
    out << "Removed " << removed << (removed == 1 ? " file" : " files")
        << " of an earlier run under these names (" << first << (removed > 1 ? ", ..." : "")
        << "): a fresh chain writes its names anew" << std::endl;
  }
}
