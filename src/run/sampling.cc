#include "run/sampling.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "formats/checkpoint.h"
#include "formats/files.h"
#include "run/progress.h"
#include "formats/replica_checkpoint.h"
#include "run/replica_sampling.h"
#include "run/stop.h"
#include "formats/trace.h"
#include "measures/measures.h"
#include "graph/packed_graph.h"
#include "sampler/chain.h"
#include "sampler/chain_streams.h"
#include "sampler/packed_engine.h"
#include "sampler/verified_engine.h"
#include "tempering/anneal.h"

namespace {

// What the chains share: the console, the count of samples each has
// written, and the first exception. Touched once per hundred samples and
// per failed file, never inside the walk.
class shared_state {
 public:
  shared_state(std::uint32_t chains, std::ostream& out, std::ostream& err)
      : written_(chains, 0), out_(out), err_(err) {}

  // Chain `index` (0-based within the job) has written sample s, a
  // multiple of 100: print every hundred that all chains have now reached.
  void hundred_written(std::uint32_t index, std::int64_t s) {
    const std::lock_guard<std::mutex> lock(m_);
    written_[index] = s;
    const std::int64_t all = *std::min_element(written_.begin(), written_.end());
    if (printed_ + 100 <= all && line_ != nullptr) line_->erase_for_output_locked();
    for (; printed_ + 100 <= all; printed_ += 100) {
      out_ << printed_ + 100 << " Samples=>Done" << std::endl;
    }
  }

  // Writes the message for a file that failed, with its name and the
  // system's reason; returns true when it did.
  bool report_failure(const file_result& r, const std::string& name) {
    if (r.ok()) return false;
    const std::lock_guard<std::mutex> lock(m_);
    if (line_ != nullptr) line_->erase_locked();
    err_ << (r.status == file_status::cannot_open ? "Cannot open the output file. "
                                                  : "Cannot write the output file. ")
         << name << ": " << std::strerror(r.error) << std::endl;
    return true;
  }

  // A chain stopped by a signal at `at`, its checkpoint in `checkpoint`.
  void report_stop(std::optional<std::uint32_t> chain, const chain_position& at,
                   std::int32_t n_its, const std::string& checkpoint) {
    const std::lock_guard<std::mutex> lock(m_);
    if (line_ != nullptr) line_->erase_locked();
    err_ << "ombrel: stopped ";
    if (chain) err_ << "chain " << *chain << ' ';
    err_ << "at sample " << at.next_sample << ", iteration " << at.done << " of " << n_its
         << "; checkpoint " << checkpoint << std::endl;
    stopped_by_signal_ = true;
  }
  bool any_stopped_by_signal() const { return stopped_by_signal_; }

  // The lock every console line is written under, and the progress line
  // to erase before one is (none: nullptr).
  std::mutex& console() { return m_; }
  void show_progress(progress_line* line) {
    const std::lock_guard<std::mutex> lock(m_);
    line_ = line;
  }

  // What a chain of replica exchange reports, through this state.
  chain_reports reports_for(std::uint32_t index, chain_progress& progress) {
    return {[this](const file_result& r, const std::string& name) {
              return report_failure(r, name);
            },
            [this, index](std::int64_t s) { hundred_written(index, s); },
            [this] { return stopped(); },
            [this](const std::string& line) {
              const std::lock_guard<std::mutex> lock(m_);
              if (line_ != nullptr) line_->erase_locked();
              err_ << line << std::endl;
            },
            [this] {
              const std::lock_guard<std::mutex> lock(m_);
              stopped_by_signal_ = true;
            },
            &progress};
  }

  void stop_with(std::exception_ptr e) {
    const std::lock_guard<std::mutex> lock(m_);
    if (!error_) error_ = std::move(e);
    stopped_ = true;
  }
  bool stopped() const { return stopped_; }
  void rethrow_if_stopped() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex m_;
  std::vector<std::int64_t> written_;
  std::int64_t printed_ = 0;
  std::ostream& out_;
  std::ostream& err_;
  std::exception_ptr error_;
  std::atomic<bool> stopped_{false};
  bool stopped_by_signal_ = false;  // read once the threads have ended
  progress_line* line_ = nullptr;
};

// The graph a sample is written and measured from.
const bit_graph& graph_of(const packed_engine& e) { return e.graph; }
const bit_graph& graph_of(const verified_engine& e) { return e.packed.graph; }

// The walk looks at a stop request and at the clock between blocks of this
// many iterations: often enough to stop soon, too seldom to cost anything.
constexpr std::int64_t block_iterations = 4096;
using steady = std::chrono::steady_clock;

// One chain from `at` to the last iteration on one engine and one
// generator: each sample continues the walk where the previous one left it.
// Returns true when one of its files failed.
template <walk_engine Engine>
bool sample_one_chain(Engine& e, const sampling_job& job, std::uint32_t index,
                      shared_state& shared, steady::time_point start, chain_position at,
                      std::mt19937& gen, const chain_start& from, chain_progress& progress) {
  const std::uint32_t chain = job.first_chain + index;
  const std::optional<std::uint32_t> named =
      job.name_chains ? std::optional<std::uint32_t>(chain) : std::nullopt;
  // The chain's time goes on from what its earlier runs spent.
  const steady::time_point chain_began = chain_start_time(start, at.elapsed);
  bool failed = false;
  const std::string trace_name = trace_file_name(job.path, job.n_vars, job.n_its, named);
  std::optional<trace_writer> trace =
      open_chain_trace(job.trace, trace_name, from.from_checkpoint, from.trace_bytes);
  if (trace) failed |= shared.report_failure(trace->status(), trace_name);
  const auto finish_trace = [&] {
    // A trace that could not be opened was reported when it was.
    if (trace && trace->status().status != file_status::cannot_open) {
      failed |= shared.report_failure(trace->finish(), trace_name);
    }
  };
  const std::string checkpoint_name =
      checkpoint_file_name(job.path, job.n_vars, job.n_its, named);
  steady::time_point saved = steady::now();
  const auto save = [&] {
    saved = steady::now();
    at.elapsed = std::chrono::duration<double>(saved - chain_began).count();
    failed |= shared.report_failure(
        write_whole_file(checkpoint_name, checkpoint_text(job, named, at, gen, graph_of(e))),
        checkpoint_name);
  };
  // The plain walk needs no counts and takes no extra draw.
  std::optional<limited_rules> rules;
  if (!job.limits.plain() || job.anneal) {
    rules.emplace(job.limits, e);
    if (const std::string bound = rules->broken_bound(); !bound.empty()) {
      throw std::runtime_error(checkpoint_name + ": the graph breaks --" + bound);
    }
  }
  // Once per block and per sample: the walk's inner loop stays as it is.
  const std::int64_t first_iteration = (at.next_sample - 1) * job.n_its + at.done;
  const auto publish = [&] {
    const std::int64_t its = (at.next_sample - 1) * job.n_its + at.done;
    progress.publish(at.next_sample - 1, its, its - first_iteration, at.accepted);
  };
  publish();
  // 64-bit, so that the loop also ends after n_samples = 2147483647.
  while (at.next_sample <= job.n_samples && !shared.stopped()) {
    const std::int64_t s = at.next_sample;
    while (at.done < job.n_its && stop_signal() == 0) {
      const std::int64_t block = std::min(block_iterations, job.n_its - at.done);
      if (job.anneal) {
        rules->set_edge_weight(anneal_weight((s - 1) * job.n_its + at.done,
                                             static_cast<std::int64_t>(job.n_samples) * job.n_its));
      }
      if (rules) {
        run_chain(e, at.accepted, block, gen, *rules);
      } else {
        run_chain(e, at.accepted, block, gen);
      }
      at.done += block;
      publish();
      if (at.done < job.n_its && steady::now() - saved >= checkpoint_interval) save();
    }
    // A sample whose walk is complete is written before the chain stops.
    if (stop_signal() != 0 && (at.done < job.n_its || job.n_its == 0)) {
      finish_trace();
      save();
      shared.report_stop(named, at, job.n_its, checkpoint_name);
      return failed;
    }
    if (job.samples) {
      const std::string name = sample_file_name(job.path, job.n_vars, job.n_its, named, s);
      failed |= shared.report_failure(write_sample_file(name, graph_of(e).out), name);
    }
    if (trace) trace->add(s, s * job.n_its, at.accepted, measure(graph_of(e)));
    ++at.next_sample;
    at.done = 0;
    publish();
    if (steady::now() - saved >= sample_checkpoint_gap) {
      // The trace must hold at least the rows the checkpoint counts.
      if (trace) trace->sync();
      save();
    }
    if (s % 100 == 0) shared.hundred_written(index, s);
  }
  finish_trace();
  if (shared.stopped()) return failed;
  const std::string name = summary_file_name(job.path, job.n_vars, job.n_its, named);
  const file_result summary =
      write_summary_file(name, at.accepted, job.n_samples, job.n_its, chain_began);
  failed |= shared.report_failure(summary, name);
  if (summary.ok()) {
    // The chain is complete: nothing is left to resume.
    std::remove(checkpoint_name.c_str());
  } else {
    // The walk is done; a resumed run only writes the summary again.
    save();
  }
  return failed;
}

bool sample_chain(const sampling_job& job, std::uint32_t index, const chain_start& from,
                  shared_state& shared, steady::time_point start, chain_progress& progress) {
  const std::uint32_t chain = job.first_chain + index;
  const std::optional<std::uint32_t> named =
      job.name_chains ? std::optional<std::uint32_t>(chain) : std::nullopt;
  chain_position at;
  std::mt19937 gen = chain_generator(job.seed, chain);
  bit_graph graph;
  if (from.from_checkpoint) {
    const std::string name = checkpoint_file_name(job.path, job.n_vars, job.n_its, named);
    checkpoint_read c = read_checkpoint(name, job, named);
    // Checked before the run began; only a change since then fails here.
    if (!c.error.empty()) throw std::runtime_error(name + ": " + c.error);
    at = c.at;
    gen = c.gen;
    graph = std::move(c.graph);
  } else {
    graph = job.start != nullptr ? *job.start : make_bit_graph(job.n_vars);
  }
  if (job.verify) {
    graph_matrix m = make_matrix(job.n_vars);
    to_graph_matrix(graph, m);
    graph = bit_graph{};
    verified_engine e(m);
    return sample_one_chain(e, job, index, shared, start, at, gen, from, progress);
  }
  packed_engine e(std::move(graph));
  return sample_one_chain(e, job, index, shared, start, at, gen, from, progress);
}

}  // namespace

std::vector<chain_start> plan_resume(const sampling_job& job, std::string& error) {
  std::vector<chain_start> starts(job.chains);
  if (!job.resume) return starts;
  for (std::uint32_t index = 0; index < job.chains; ++index) {
    const std::uint32_t chain = job.first_chain + index;
    const std::optional<std::uint32_t> named =
        job.name_chains ? std::optional<std::uint32_t>(chain) : std::nullopt;
    const std::string name = checkpoint_file_name(job.path, job.n_vars, job.n_its, named);
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) continue;
    // Only the position is kept: the chain reads its checkpoint again when
    // it begins, so that no more than the chains running hold their graphs.
    std::string problem;
    std::int64_t next_sample = 1;
    if (job.replicas.on()) {
      const replica_checkpoint_read c = read_replica_checkpoint(name, job, named);
      problem = c.error;
      next_sample = c.at.next_sample;
    } else {
      const checkpoint_read c = read_checkpoint(name, job, named);
      problem = c.error;
      next_sample = c.at.next_sample;
    }
    const auto fail = [&error](const std::string& file, const std::string& what) {
      error = file;
      error += ": ";
      error += what;
    };
    if (!problem.empty()) {
      fail(name, problem);
      return {};
    }
    starts[index].from_checkpoint = true;
    if (job.trace) {
      const std::string trace = trace_file_name(job.path, job.n_vars, job.n_its, named);
      const trace_cut cut = find_trace_cut(trace, next_sample - 1);
      if (!cut.error.empty()) {
        fail(trace, cut.error);
        return {};
      }
      starts[index].trace_bytes = cut.bytes;
    }
  }
  return starts;
}

unsigned threads_to_run(const sampling_job& job) {
  const unsigned asked =
      job.threads == 0 ? std::max(1U, std::thread::hardware_concurrency()) : job.threads;
  return std::max(1U, std::min(asked, job.chains));
}

int sample_chains(const sampling_job& job, const std::vector<chain_start>& starts,
                  std::ostream& out, std::ostream& err,
                  std::chrono::steady_clock::time_point start) {
  shared_state shared(job.chains, out, err);
  std::vector<chain_progress> progress(job.chains);
  std::optional<progress_line> line;
  if (job.progress_line) {
    line.emplace(err, shared.console(), progress, job.n_samples, job.n_its, start);
    shared.show_progress(&*line);
  }
  std::atomic<std::uint32_t> next{0};
  std::atomic<bool> failed{false};
  // Each worker takes the next chain not yet begun and runs it to the end.
  const auto work = [&] {
    // A chain not begun when a stop is asked for starts afresh when resumed.
    for (std::uint32_t index = next++;
         index < job.chains && !shared.stopped() && stop_signal() == 0; index = next++) {
      try {
        const chain_start from = index < starts.size() ? starts[index] : chain_start{};
        const bool chain_failed =
            job.replicas.on()
                ? sample_replica_chain(job, index, from,
                                       shared.reports_for(index, progress[index]), start)
                : sample_chain(job, index, from, shared, start, progress[index]);
        if (chain_failed) failed = true;
      } catch (...) {
        shared.stop_with(std::current_exception());
      }
    }
  };
  const unsigned threads = threads_to_run(job);
  if (threads == 1) {
    work();
  } else {
    std::vector<std::jthread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  }
  shared.show_progress(nullptr);
  line.reset();
  shared.rethrow_if_stopped();
  if (shared.any_stopped_by_signal()) return 128 + stop_signal();
  return failed ? 1 : 0;
}
