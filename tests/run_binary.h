// Runs the built ombrel binary in a scratch directory and collects what it
// printed and wrote.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Whether this is a build with a sanitizer, whose terabytes of shadow
// memory nothing runs beside under ulimit -v.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

struct run_result {
  int status;
  std::string out;
  std::string err;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// A fresh, empty directory that is removed again with the object.
struct scratch_dir {
  fs::path path;
  scratch_dir() {
    std::string tmpl = (fs::temp_directory_path() / "ombrel-test-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~scratch_dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  // Every file below the directory, relative to it, but the captured
  // streams and the runs' records (which hold the command and the times of
  // the run: run_record_test checks them).
  std::set<std::string> files() const {
    static const std::regex record(R"(Run\.n[0-9]+\.i[0-9]+(\.chain[0-9]+)?\.json$)");
    std::set<std::string> names;
    // Lexically, and without throwing: a run still going renames its
    // temporary files while they are listed.
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      const std::string rel = entry.path().lexically_relative(path).string();
      std::error_code ec;
      if (rel != ".stdout" && rel != ".stderr" && !entry.is_directory(ec) &&
          !std::regex_search(rel, record)) {
        names.insert(rel);
      }
    }
    return names;
  }
};

inline run_result run_program_in(const scratch_dir& dir, const std::string& binary,
                                 const std::vector<std::string>& args) {
  // Appended piece by piece: g++ 12 warns falsely on "literal" + string.
  std::string cmd = "cd ";
  cmd += shell_quote(dir.path.string());
  cmd += " && ";
  cmd += shell_quote(binary);
  for (const auto& a : args) {
    cmd += ' ';
    cmd += shell_quote(a);
  }
  cmd += " >.stdout 2>.stderr </dev/null";
  const int raw = std::system(cmd.c_str());
  run_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
               read_file(dir.path / ".stdout"), read_file(dir.path / ".stderr")};
  fs::remove(dir.path / ".stdout");
  fs::remove(dir.path / ".stderr");
  return r;
}

// How many sample files (.rNet) `dir` holds, below it too.
inline int rnet_files(const scratch_dir& dir) {
  int count = 0;
  for (const std::string& name : dir.files()) count += name.ends_with(".rNet") ? 1 : 0;
  return count;
}

#ifdef OMBREL_BINARY
// The console of ombrel less its closing "Done: ..." line and, with
// replicas, the "Round trips: ..." line after it, which hold the run's time
// (run_record_test checks them).
inline run_result run_ombrel_in(const scratch_dir& dir,
                                const std::vector<std::string>& args) {
  run_result r = run_program_in(dir, OMBREL_BINARY, args);
  const std::size_t done = r.out.rfind("Done: ");
  if (done == std::string::npos || (done != 0 && r.out[done - 1] != '\n')) return r;
  const std::size_t end = r.out.find('\n', done);
  if (end == r.out.size() - 1 ||
      (end != std::string::npos && r.out.compare(end + 1, 13, "Round trips: ") == 0 &&
       r.out.find('\n', end + 1) == r.out.size() - 1)) {
    r.out.erase(done);
  }
  return r;
}
#endif

// Every file under `dir`, by name, with the summaries' run time cut off:
// what two runs of one seed must write alike.
inline std::map<std::string, std::string> written_files(const scratch_dir& dir) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : dir.files()) {
    std::string text = read_file(dir.path / name);
    if (name.find("TessivarSummary") != std::string::npos) {
      text = text.substr(0, text.find(" Time taken: "));
    }
    contents[name] = text;
  }
  return contents;
}

// Starts `binary` with `args` in `dir`, its standard output and error sent
// to the files `out` and `err`, and returns at once with its process id.
inline pid_t start_program_in(const scratch_dir& dir, const std::string& binary,
                              const std::vector<std::string>& args, const std::string& out,
                              const std::string& err) {
  std::vector<std::string> argv_text = {binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0 || std::freopen(out.c_str(), "w", stdout) == nullptr ||
        std::freopen(err.c_str(), "w", stderr) == nullptr) {
      _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Waits (up to a minute) until `ready` holds, sends `signal` to `pid` and
// returns its exit status (128 + the signal when it was killed by one).
inline int signal_when(pid_t pid, const std::function<bool()>& ready, int signal,
                       int most_ms = 60000) {
  for (int wait = 0; wait < most_ms && !ready(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, signal);
  int raw = 0;
  waitpid(pid, &raw, 0);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
