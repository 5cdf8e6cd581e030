// What the resume tests share: the files a run leaves, a run stopped by a
// signal, and the files of the same run never stopped.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/json_value.h"
#include "run_binary.h"

namespace resume_files {

using file_map = std::map<std::string, std::string>;

inline bool is_temporary(const std::string& name) { return name.find(".writing.") != std::string::npos; }
inline bool is_checkpoint(const std::string& name) { return name.find("Checkpoint.") != std::string::npos; }
inline bool is_summary(const std::string& name) { return name.find("TessivarSummary") != std::string::npos; }


// Every file under a final name, the summaries' run time cut off.
inline file_map final_files(const scratch_dir& dir) {
  file_map contents;
  for (const std::string& name : dir.files()) {
    if (is_temporary(name)) continue;
    std::string text = read_file(dir.path / name);
    if (is_summary(name)) text = text.substr(0, text.find(" Time taken: "));
    contents[name] = text;
  }
  return contents;
}

inline int count_temporaries(const scratch_dir& dir) {
  int count = 0;
  for (const std::string& name : dir.files()) count += is_temporary(name) ? 1 : 0;
  return count;
}

struct child_end {
  int exit_status = -1;  // when it exited
  int signal = 0;        // when a signal ended it
  std::string err;
};

// Runs ombrel with `args` in `dir`, sends `sig` after `delay`, and waits.
inline child_end run_and_signal(const scratch_dir& dir, const std::vector<std::string>& args, int sig,
                         std::chrono::milliseconds delay) {
  const std::string err_name = (dir.path / ".stderr").string();
  const std::string out_name = (dir.path / ".stdout").string();
  const pid_t pid = start_program_in(dir, OMBREL_BINARY, args, out_name, err_name);
  // The delay counts from the first line, printed once the handlers are
  // in place: a signal before them ends the process as the default action
  // does (and before anything is written), which a slow start under a
  // sanitizer would otherwise turn into a failed round.
  for (int wait = 0; wait < 2000 && read_file(out_name).empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(delay);
  kill(pid, sig);
  int raw = 0;
  waitpid(pid, &raw, 0);
  child_end end;
  if (WIFEXITED(raw)) end.exit_status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) end.signal = WTERMSIG(raw);
  end.err = read_file(err_name);
  fs::remove(err_name);
  fs::remove(out_name);
  return end;
}

// The round trips the record in out/ gives each chain that walked in the
// run (chain number -> count); empty without replicas.
inline std::map<std::int64_t, std::int64_t> recorded_round_trips(const scratch_dir& dir) {
  std::map<std::int64_t, std::int64_t> trips;
  for (const auto& entry : fs::directory_iterator(dir.path / "out")) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("Run.") || !name.ends_with(".json")) continue;
    json_value record;
    std::string error;
    EXPECT_TRUE(read_json(read_file(entry.path()), record, error)) << name << ": " << error;
    const json_value* chains = record.find("chain_results");
    if (chains == nullptr) continue;
    for (const json_value& c : chains->items) {
      const json_value* count = c.find("round_trips");
      const json_value* state = c.find("state");
      if (count == nullptr || count->what != json_value::kind::number || state == nullptr ||
          state->text != "complete") {
        continue;
      }
      trips[static_cast<std::int64_t>(c.find("chain")->number)] =
          static_cast<std::int64_t>(count->number);
    }
  }
  return trips;
}

inline std::vector<std::string> with_path(std::vector<std::string> args) {
  args.emplace_back("out/");
  return args;
}

// The files of the run of `args` never stopped (into out/), and with
// replicas the round trips of its chains (its record is not among the files:
// it holds times).
inline file_map uninterrupted(const std::vector<std::string>& args,
                       std::map<std::int64_t, std::int64_t>* round_trips = nullptr) {
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  const run_result r = run_ombrel_in(dir, with_path(args));
  EXPECT_EQ(r.status, 0) << r.err;
  if (round_trips != nullptr) *round_trips = recorded_round_trips(dir);
  return final_files(dir);
}


}  // namespace resume_files
