// Finding the files of runs among paths given by a user: traces, sample
// files and digraph6 files of samples, recognised by their names, grouped by run (nodes, iterations
// between samples) and by chain. Independent runs of one n are one run
// whatever their spacings: each chain keeps its own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a file name says about the file.
struct file_role {
  enum class kind : std::uint8_t {
    trace,
    sample,
    digraph6,
    record,
    exchange,
    independent_record,  // its n_its is the spacing the record holds
  } what = kind::trace;
  std::int32_t n = 0;
  std::int32_t n_its = 0;
  std::optional<std::uint32_t> chain;  // none: a plain run's file
  std::int64_t sample = 0;             // for a sample file
};

// The role of a file by its name (the part after the last '/'); none for a
// file that is none of a run's files. An independent run's record
// ("Independent.n" n ".json") is recognised with n_its 0: its spacing is in
// the file.
std::optional<file_role> role_of(const std::string& file_name);

// Whether a file of this name is one a run writes or reads back: its
// samples, trace, record, exchange rates or checkpoint.
bool is_run_file_name(const std::string& file_name);

struct chain_files {
  std::string trace;                                // empty when there is none
  std::map<std::int64_t, std::string> samples;      // sample number -> file
  std::string digraph6;  // every sample as a digraph6 line; empty when there is none
  std::string exchange;  // with replica exchange: the exchange rates
};

// A chain is its origin (the folder and prefix of its files, as found:
// the runs of two folders are different runs, whatever their seeds) and
// its number, -1 for a plain run's.
struct chain_key {
  std::size_t origin = 0;  // index into run_files::origins
  std::int64_t chain = -1;
  bool operator<(const chain_key& o) const {
    return origin != o.origin ? origin < o.origin : chain < o.chain;
  }
};

struct run_files {
  std::int32_t n = 0;
  // The iterations between samples every chain shares; 0 when the chains
  // of independent runs of different spacings are combined (origin_n_its
  // then says each one's).
  std::int32_t n_its = 0;
  // The folders and prefixes the files came from, as the user gave them
  // ("dirA/", "dirA/x_"); their chains are told apart by them.
  std::vector<std::string> origins;
  std::vector<std::int32_t> origin_n_its;  // by origin: its files' iterations between samples
  std::map<chain_key, chain_files> chains;  // by origin, then chain order
  std::vector<std::string> records;         // the records of the runs that wrote them
  // The records of independent runs (ombrel --independent) among them,
  // with the origin each covers.
  std::vector<std::pair<std::size_t, std::string>> independent_records;
  std::vector<std::pair<std::size_t, std::string>> run_records;  // likewise, Run.*.json
  std::vector<std::string> notes;  // how its files were told from another run's
};

struct gathered {
  // By n, then n_its; the independent runs of one n (each with its record,
  // none beside a walk's record) are one run of all their chains, before
  // the runs of that n with one n_its.
  std::vector<run_files> runs;
  std::vector<std::string> problems;  // paths that do not exist or hold no run file
};

// Every trace and sample file among `paths` (files, or folders whose files
// are read, not their subfolders). A file found twice (under one name or
// two: the same device and inode) counts once.
gathered gather_runs(const std::vector<std::string>& paths);

// The iterations between samples of a chain of `run`.
std::int32_t n_its_of(const run_files& run, const chain_key& key);
// Whether the chains of `run` have different spacings.
bool spacings_differ(const run_files& run);

std::string chain_label(std::int64_t key);
// The label of a chain of `run`: "chain 3" when the run's files come from
// one origin, else "chain 3 of dirA/".
std::string chain_label(const run_files& run, const chain_key& key);
