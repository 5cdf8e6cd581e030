// One chain's life, written once for every kind of walk: open or continue
// its trace, walk block by block towards each sample, write the sample and
// its trace row, keep the checkpoint, stop on a signal where the walk
// stands, and at the end write the walker's own last files and the summary
// and remove the checkpoint. What differs between a plain walk and replica
// exchange is the walker's.
#pragma once

#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/console/chain_reports.h"
#include "cli/console/progress.h"
#include "formats/checkpoint.h"
#include "formats/files.h"
#include "formats/trace.h"
#include "formats/walk_position.h"
#include "graph/packed_graph.h"
#include "job/sampling_job.h"
#include "measures/measures.h"
#include "run/chain_files.h"
#include "run/services/stop.h"

// A walker holds the walk of one chain, and where it stands in iterations:
// - walk(most): walks at most `most` iterations on and returns how many;
// - iterations(): the iterations walked, counted over the whole run (its
//   earlier runs too);
// - graph(): the graph a sample is written and measured from;
// - accepted(): the accepted moves of that walk so far;
// - checkpoint_text(at): the checkpoint of the walk standing at `at`;
// - finish(reports): writes the walker's own last files; true when all
//   of them were written.
template <class W>
concept chain_walker = requires(W& w, const W& cw, std::int64_t its, const walk_position& at,
                                chain_reports& reports) {
  { w.walk(its) } -> std::same_as<std::int64_t>;
  { cw.iterations() } -> std::same_as<std::int64_t>;
  { cw.graph() } -> std::same_as<const bit_graph&>;
  { cw.accepted() } -> std::same_as<std::int64_t>;
  { cw.checkpoint_text(at) } -> std::same_as<std::string>;
  { w.finish(reports) } -> std::same_as<bool>;
};

// The walk looks at a stop request and at the clock between blocks of this
// many iterations: often enough to stop soon, too seldom to cost anything.
inline constexpr std::int64_t block_iterations = 4096;

// Who the chain is within its run.
struct chain_role {
  const sampling_job& job;
  std::uint32_t index;  // within the job
  const chain_names& files;
  std::optional<std::uint32_t> named;  // the chain number its files carry
  bool resumed;                         // from its checkpoint
  std::uintmax_t trace_bytes;           // with a resumed trace: the part of it to keep
  std::chrono::steady_clock::time_point start;  // when the run began
};

// Runs the chain `role` from `at` to its last sample with `w`. Returns true
// when one of its files failed.
template <chain_walker W>
bool run_chain_to_end(W& w, const chain_role& role, walk_position at, chain_reports& reports,
                      chain_progress& progress) {
  using steady = std::chrono::steady_clock;
  const sampling_job& job = role.job;
  const chain_names& files = role.files;
  // The chain's time goes on from what its earlier runs spent.
  const steady::time_point chain_began = chain_start_time(role.start, at.elapsed);
  bool failed = false;
  // Whether the files written as the chain goes (its samples, trace and
  // digraph6 lines) hold every sample walked so far: only then may a
  // checkpoint count them and the summary call the chain complete. Once one
  // fails, the last checkpoint stays, so that --resume writes them again
  // from it once there is room.
  std::string broken;  // the first of them that failed
  const auto note = [&](const file_result& r, const std::string& name) {
    if (reports.failure(r, name)) {
      failed = true;
      if (broken.empty()) broken = name;
    }
  };
  const chain_file_plan plan{files, job.n_vars, job.trace, job.samples, job.digraph6};
  chain_files appended(plan, role.resumed, at.next_sample - 1, role.trace_bytes, note);
  steady::time_point saved = steady::now();
  const auto save = [&] {
    // The files written as the chain goes must hold at least the samples
    // the checkpoint counts.
    appended.sync();
    saved = steady::now();
    if (!broken.empty() || !appended.whole()) return;
    at.elapsed = std::chrono::duration<double>(saved - chain_began).count();
    failed |= reports.failure(
        write_checkpoint_file(files.checkpoint, [&] { return w.checkpoint_text(at); }),
        files.checkpoint);
  };
  // Once per block and per sample: the walk's inner loop stays as it is.
  const std::int64_t first_iteration = w.iterations();
  const auto publish = [&] {
    progress.publish(at.next_sample - 1, w.iterations(), w.iterations() - first_iteration,
                     w.accepted(),
                     std::chrono::duration<double>(steady::now() - chain_began).count());
  };
  publish();
  // 64-bit, so that the loop also ends after n_samples = 2147483647.
  while (at.next_sample <= job.n_samples && !reports.stopped()) {
    const std::int64_t s = at.next_sample;
    while (at.done < job.n_its && stop_signal() == 0) {
      at.done += w.walk(std::min(block_iterations, job.n_its - at.done));
      publish();
      if (at.done < job.n_its && steady::now() - saved >= checkpoint_interval) save();
    }
    // A sample whose walk is complete is written before the chain stops.
    if (stop_signal() != 0 && (at.done < job.n_its || job.n_its == 0)) {
      appended.finish(note);
      save();
      reports.stopped_by_signal(role.named, at.next_sample, at.done, job.n_its, files.checkpoint);
      return failed;
    }
    if (const file_result r = appended.add_sample(s, w.graph()); !r.ok()) note(r, files.sample(s));
    if (appended.has_trace()) appended.add_row(s, s * job.n_its, w.accepted(), measure(w.graph()));
    ++at.next_sample;
    at.done = 0;
    publish();
    if (steady::now() - saved >= sample_checkpoint_gap) save();
    if (s % 100 == 0) reports.hundred_written(role.index, s);
  }
  appended.finish(note);
  if (reports.stopped()) return failed;
  if (!broken.empty()) {
    // Not complete: no summary, and the last checkpoint that counts only
    // what was written whole stays.
    reports.message("ombrel: " + (role.named ? "chain " + std::to_string(*role.named) + ": " : "") +
                    broken + " failed, so the chain is not complete: once it can be written "
                    "(room on the disk, nothing else under its name), --resume writes it again "
                    "from the last checkpoint (" + files.checkpoint +
                    ", or from the start when there is none)");
    return failed;
  }
  const bool ends = w.finish(reports);
  const file_result summary =
      write_summary_file(files.summary, w.accepted(), job.n_samples, job.n_its, chain_began);
  failed |= !ends;
  failed |= reports.failure(summary, files.summary);
  if (summary.ok() && ends) {
    // The chain is complete: nothing is left to resume.
    std::remove(files.checkpoint.c_str());
  } else {
    // The walk is done; a resumed run only writes its last files again.
    save();
  }
  return failed;
}
