#include "stats/run_files.h"

#include <charconv>
#include <filesystem>
#include <string_view>
#include <tuple>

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

std::string chain_label(std::int64_t key) {
  return key < 0 ? "plain" : "chain " + std::to_string(key);
}

gathered gather_runs(const std::vector<std::string>& paths) {
  gathered result;
  std::map<std::pair<std::int32_t, std::int32_t>, run_files> runs;
  const auto add = [&](const std::string& path) {
    const std::optional<file_role> role = role_of(path);
    if (!role) return false;
    run_files& run = runs[{role->n, role->n_its}];
    run.n = role->n;
    run.n_its = role->n_its;
    if (role->what == file_role::kind::record) {
      run.records.push_back(path);
      return true;
    }
    chain_files& chain = run.chains[role->chain ? std::int64_t{*role->chain} : -1];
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
      for (const auto& entry : fs::directory_iterator(path, ec)) {
        if (entry.is_regular_file(ec)) any |= add(entry.path().string());
      }
      if (!any) result.problems.push_back(path + ": no trace or sample file in this folder");
    } else if (fs::exists(path, ec)) {
      if (!add(path)) result.problems.push_back(path + ": not a trace or sample file by its name");
    } else {
      result.problems.push_back(path + ": no such file or folder");
    }
  }
  for (auto& [key, run] : runs) result.runs.push_back(std::move(run));
  return result;
}
