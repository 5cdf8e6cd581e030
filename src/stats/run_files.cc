#include "stats/run_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "formats/json_value.h"
#include "formats/input_file.h"

namespace fs = std::filesystem;

namespace {

// Reads a number at the front of `s` and moves past it.
template <class T>
bool take_number(std::string_view& s, T& value) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end == s.data()) return false;
  s.remove_prefix(static_cast<std::size_t>(end - s.data()));
  return true;
}

bool take(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// ".chain" k, when it stands next.
bool take_chain(std::string_view& s, std::optional<std::uint32_t>& chain) {
  if (!take(s, ".chain")) return true;
  std::uint32_t k = 0;
  if (!take_number(s, k)) return false;
  chain = k;
  return true;
}

}  // namespace

namespace {

// Whether `s` is a name of the files written once per chain, `lead` n ".i"
// n_its [".chain" k] `ending` ("Trace.n", ".csv"), the prefix before `lead`
// the user's own; sets n, n_its and the chain of `role`.
bool per_chain_name(std::string_view s, std::string_view lead, std::string_view ending,
                    file_role& role) {
  const auto at = s.rfind(lead);
  if (at == std::string_view::npos) return false;
  std::string_view t = s.substr(at + lead.size());
  role.chain.reset();
  return take_number(t, role.n) && take(t, ".i") && take_number(t, role.n_its) &&
         take_chain(t, role.chain) && t == ending;
}

}  // namespace

std::optional<file_role> role_of(const std::string& file_name) {
  std::string_view s = file_name;
  if (const auto slash = s.rfind('/'); slash != std::string_view::npos) s.remove_prefix(slash + 1);
  file_role role;
  using kind = file_role::kind;
  for (const auto& [lead, ending, what] :
       {std::tuple<std::string_view, std::string_view, kind>{"Trace.n", ".csv", kind::trace},
        {"Samples.n", ".d6", kind::digraph6},
        {"Exchange.n", ".csv", kind::exchange},
        // A record names a chain only for one task of a job array; it is the run's.
        {"Run.n", ".json", kind::record}}) {
    if (per_chain_name(s, lead, ending, role)) {
      role.what = what;
      if (what == kind::record) role.chain.reset();
      return role;
    }
  }
  if (const auto at = s.rfind("Independent.n"); at != std::string_view::npos) {
    std::string_view t = s.substr(at + 13);
    role.chain.reset();
    if (take_number(t, role.n) && t == ".json") {
      role.what = kind::independent_record;
      role.n_its = 0;
      return role;
    }
  }
  // The prefix before "Vorn." is the user's own.
  if (const auto at = s.rfind("Vorn.n"); at != std::string_view::npos) {
    std::string_view t = s.substr(at + 6);
    role.chain.reset();
    if (take_number(t, role.n) && take(t, ".it") && take_number(t, role.n_its) &&
        take_chain(t, role.chain) && take(t, ".sample") && take_number(t, role.sample) &&
        t == ".rNet") {
      role.what = kind::sample;
      return role;
    }
  }
  return std::nullopt;
}

bool is_run_file_name(const std::string& file_name) {
  if (role_of(file_name)) return true;
  std::string_view s = file_name;
  if (const auto slash = s.rfind('/'); slash != std::string_view::npos) s.remove_prefix(slash + 1);
  // Checkpoints, summaries and their temporaries are the run's too.
  return s.ends_with(".checkpoint") || s.find("Summary.n") != std::string_view::npos ||
         s.find(".checkpoint.") != std::string_view::npos;
}

std::string chain_label(std::int64_t key) {
  return key < 0 ? "plain" : "chain " + std::to_string(key);
}

std::string chain_label(const run_files& run, const chain_key& key) {
  if (run.origins.size() <= 1) return chain_label(key.chain);
  const std::string& origin = run.origins.at(key.origin);
  return chain_label(key.chain) + " of " + (origin.empty() ? "./" : origin);
}

namespace {

// The spacing an independent run's record holds: its samples' n_its; 0
// when the record cannot be read.
std::int32_t recorded_spacing(const std::string& name) {
  std::string text;
  std::string error;
  if (!read_input_file(name, std::uintmax_t{1} << 24, "a record", text, error)) return 0;
  json_value record;
  if (!read_json(text, record, error)) return 0;
  const json_value* spacing = record.find("spacing");
  if (spacing == nullptr || spacing->what != json_value::kind::number || spacing->number < 1 ||
      spacing->number > 2147483647 || spacing->number != static_cast<std::int32_t>(spacing->number)) {
    return 0;
  }
  return static_cast<std::int32_t>(spacing->number);
}

// The origin of a run file: its name up to the part a run adds ("dirA/",
// "dirA/x_"), and the same with the folder made canonical, so that two
// spellings of one folder are one origin.
std::pair<std::string, std::string> origin_of(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t at = name.size();
  for (const std::string_view lead :
       {"Trace.n", "Samples.n", "Exchange.n", "Run.n", "Independent.n", "Vorn.n"}) {
    const auto found = name.rfind(lead);
    if (found != std::string::npos && found < at) at = found;
  }
  const std::string prefix = name.substr(0, at);
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(folder.empty() ? fs::path(".") : fs::path(folder), ec);
  return {folder + prefix, (ec ? folder : canonical.string()) + "/" + prefix};
}

using run_key = std::pair<std::int32_t, std::int32_t>;  // n, n_its
using origin_names = std::map<std::string, std::size_t>;  // canonical origin -> index

// Each independent run measures its own spacing, so the tasks of a job
// array (their own seeds) name their files with different n_its: the
// independent runs of one n are combined into one run of all their chains,
// keyed (n, 0), and judged together, their origins in the order they were
// found. Only runs that are independent by their record and hold no walk's
// record are combined (a mix is refused later, naming both records), and
// only those of folders no other of them has: a folder is one run.
void combine_independent_runs(std::map<run_key, run_files>& runs,
                              const std::map<run_key, origin_names>& origin_index,
                              const std::map<std::string, std::size_t>& first_seen) {
  std::map<std::int32_t, std::vector<run_key>> by_n;
  for (const auto& [key, run] : runs) {
    if (!run.independent_records.empty() && run.run_records.empty()) by_n[key.first].push_back(key);
  }
  for (const auto& [n, keys] : by_n) {
    if (keys.size() < 2 || runs.contains({n, 0})) continue;
    // (when found, run, its index there) of every origin taken
    std::vector<std::tuple<std::size_t, run_key, std::size_t>> origins;
    std::set<std::string> folders;
    std::vector<run_key> taken;
    for (const run_key& key : keys) {
      const origin_names& names = origin_index.at(key);
      if (std::any_of(names.begin(), names.end(),
                      [&](const auto& o) { return folders.contains(o.first); })) {
        continue;
      }
      for (const auto& [canonical, index] : names) {
        folders.insert(canonical);
        origins.emplace_back(first_seen.at(canonical), key, index);
      }
      taken.push_back(key);
    }
    if (taken.size() < 2) continue;
    std::sort(origins.begin(), origins.end());
    run_files combined;
    combined.n = n;
    std::map<std::pair<run_key, std::size_t>, std::size_t> renumbered;
    for (const auto& [seen, key, index] : origins) {
      renumbered[{key, index}] = combined.origins.size();
      combined.origins.push_back(runs.at(key).origins.at(index));
      combined.origin_n_its.push_back(key.second);
    }
    for (const run_key& key : taken) {
      run_files& from = runs.at(key);
      for (auto& [chain, files] : from.chains) {
        combined.chains.emplace(chain_key{renumbered.at({key, chain.origin}), chain.chain},
                                std::move(files));
      }
      for (const auto& [origin, name] : from.independent_records) {
        combined.independent_records.emplace_back(renumbered.at({key, origin}), name);
      }
      runs.erase(key);
    }
    std::sort(combined.independent_records.begin(), combined.independent_records.end());
    runs.emplace(run_key{n, 0}, std::move(combined));
  }
}

// A walk's run of the same n as independent runs is reported apart (its
// samples are a walk's, judged as such): its report names the records of
// both.
void note_walks_beside_independent_runs(std::map<run_key, run_files>& runs) {
  std::map<std::int32_t, std::vector<std::string>> independent;  // n -> records
  for (const auto& [key, run] : runs) {
    if (run.run_records.empty()) {
      for (const auto& [origin, name] : run.independent_records) independent[key.first].push_back(name);
    }
  }
  for (auto& [key, run] : runs) {
    const auto found = independent.find(key.first);
    if (found == independent.end() || !run.independent_records.empty() || run.chains.empty()) {
      continue;
    }
    std::string names;
    for (const std::string& name : found->second) {
      if (!names.empty()) names += ", ";
      names += name;
    }
    std::string note = "these chains";
    if (!run.run_records.empty()) note.append(" (").append(run.run_records.front().second).append(")");
    note.append(" are another run's than the independent samples of ")
        .append(std::to_string(key.first))
        .append(" nodes beside them (")
        .append(names)
        .append("), so they are reported apart");
    run.notes.push_back(std::move(note));
  }
}

}  // namespace

std::int32_t n_its_of(const run_files& run, const chain_key& key) {
  return key.origin < run.origin_n_its.size() ? run.origin_n_its[key.origin] : run.n_its;
}

bool spacings_differ(const run_files& run) {
  return std::any_of(run.origin_n_its.begin(), run.origin_n_its.end(),
                     [&](std::int32_t its) { return its != run.origin_n_its.front(); });
}

gathered gather_runs(const std::vector<std::string>& paths) {
  gathered result;
  std::map<run_key, run_files> runs;
  std::map<run_key, origin_names> origin_index;
  std::map<std::string, std::size_t> first_seen;  // canonical origin -> when it was found
  std::set<std::pair<dev_t, ino_t>> seen;
  const auto add = [&](const std::string& path) {
    std::optional<file_role> role = role_of(path);
    if (!role) return false;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !seen.insert({st.st_dev, st.st_ino}).second) {
      return true;  // the same file found before
    }
    if (role->what == file_role::kind::independent_record) {
      role->n_its = recorded_spacing(path);
      if (role->n_its == 0) {
        result.problems.push_back(path + ": not a record of independent samples as ombrel "
                                         "writes it (no spacing)");
        return true;
      }
    }
    run_files& run = runs[{role->n, role->n_its}];
    run.n = role->n;
    run.n_its = role->n_its;
    const auto [shown, canonical] = origin_of(path);
    auto& known = origin_index[{role->n, role->n_its}];
    first_seen.emplace(canonical, first_seen.size());
    const auto [it, fresh] = known.emplace(canonical, run.origins.size());
    if (fresh) {
      run.origins.push_back(shown);
      run.origin_n_its.push_back(role->n_its);
    }
    const std::size_t origin = it->second;
    if (role->what == file_role::kind::record) {
      run.records.push_back(path);
      run.run_records.emplace_back(origin, path);
      return true;
    }
    if (role->what == file_role::kind::independent_record) {
      run.independent_records.emplace_back(origin, path);
      return true;
    }
    chain_files& chain =
        run.chains[chain_key{origin, role->chain ? std::int64_t{*role->chain} : -1}];
    if (role->what == file_role::kind::trace) {
      chain.trace = path;
    } else if (role->what == file_role::kind::digraph6) {
      chain.digraph6 = path;
    } else if (role->what == file_role::kind::exchange) {
      chain.exchange = path;
    } else {
      chain.samples[role->sample] = path;
    }
    return true;
  };
  for (const std::string& path : paths) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      bool any = false;
      // In name order, so that origins and chains are numbered the same
      // on every file system.
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(path, ec)) {
        if (entry.is_regular_file(ec)) names.push_back(entry.path().string());
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) any |= add(name);
      if (!any) result.problems.push_back(path + ": no trace or sample file in this folder");
    } else if (fs::exists(path, ec)) {
      if (!add(path)) result.problems.push_back(path + ": not a trace or sample file by its name");
    } else {
      result.problems.push_back(path + ": no such file or folder");
    }
  }
  combine_independent_runs(runs, origin_index, first_seen);
  note_walks_beside_independent_runs(runs);
  for (auto& [key, run] : runs) {
    // A record alone (an independent run whose samples are elsewhere) is no run.
    if (run.chains.empty() && key.second == 0 && !spacings_differ(run)) continue;
    result.runs.push_back(std::move(run));
  }
  return result;
}
