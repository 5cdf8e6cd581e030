#include "driver/sampling.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "driver/files.h"
#include "driver/trace.h"
#include "measures/measures.h"
#include "graph/packed_graph.h"
#include "sampler/chain.h"
#include "sampler/chain_streams.h"
#include "sampler/packed_engine.h"
#include "sampler/verified_engine.h"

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
    for (; printed_ + 100 <= all; printed_ += 100) {
      out_ << printed_ + 100 << " Samples=>Done" << std::endl;
    }
  }

  // Writes the message for a file that failed, with its name and the
  // system's reason; returns true when it did.
  bool report_failure(const file_result& r, const std::string& name) {
    if (r.ok()) return false;
    const std::lock_guard<std::mutex> lock(m_);
    err_ << (r.status == file_status::cannot_open ? "Cannot open the output file. "
                                                  : "Cannot write the output file. ")
         << name << ": " << std::strerror(r.error) << std::endl;
    return true;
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
};

// The graph a sample is written and measured from.
const bit_graph& graph_of(const packed_engine& e) { return e.graph; }
const bit_graph& graph_of(const verified_engine& e) { return e.packed.graph; }

// One chain from the first iteration to the last on one engine and one
// generator: each sample continues the walk where the previous one left it.
// Returns true when one of its files failed.
template <walk_engine Engine>
bool sample_one_chain(Engine& e, const sampling_job& job, std::uint32_t index,
                      shared_state& shared, std::chrono::steady_clock::time_point start) {
  const std::uint32_t chain = job.first_chain + index;
  const std::optional<std::uint32_t> named =
      job.name_chains ? std::optional<std::uint32_t>(chain) : std::nullopt;
  std::mt19937 gen = chain_generator(job.seed, chain);
  std::int64_t success_count = 0;
  bool failed = false;
  const std::string trace_name = trace_file_name(job.path, job.n_vars, job.n_its, named);
  std::optional<trace_writer> trace;
  if (job.trace) {
    trace.emplace(trace_name);
    failed |= shared.report_failure(trace->status(), trace_name);
  }
  // 64-bit, so that the loop also ends after n_samples = 2147483647.
  for (std::int64_t s = 1; s <= job.n_samples && !shared.stopped(); ++s) {
    run_chain(e, success_count, job.n_its, gen);
    if (job.samples) {
      const std::string name = sample_file_name(job.path, job.n_vars, job.n_its, named, s);
      failed |= shared.report_failure(write_sample_file(name, graph_of(e).out), name);
    }
    if (trace) trace->add(s, s * job.n_its, success_count, measure(graph_of(e)));
    if (s % 100 == 0) shared.hundred_written(index, s);
  }
  // A trace that could not be opened was reported when it was.
  if (trace && trace->status().status != file_status::cannot_open) {
    failed |= shared.report_failure(trace->finish(), trace_name);
  }
  if (shared.stopped()) return failed;
  const std::string name = summary_file_name(job.path, job.n_vars, job.n_its, named);
  failed |= shared.report_failure(
      write_summary_file(name, success_count, job.n_samples, job.n_its, start), name);
  return failed;
}

bool sample_from_empty_graph(const sampling_job& job, std::uint32_t index,
                             shared_state& shared,
                             std::chrono::steady_clock::time_point start) {
  if (job.verify) {
    verified_engine e(make_matrix(job.n_vars));
    return sample_one_chain(e, job, index, shared, start);
  }
  packed_engine e(make_bit_graph(job.n_vars));
  return sample_one_chain(e, job, index, shared, start);
}

}  // namespace

unsigned threads_to_run(const sampling_job& job) {
  const unsigned asked =
      job.threads == 0 ? std::max(1U, std::thread::hardware_concurrency()) : job.threads;
  return std::max(1U, std::min(asked, job.chains));
}

int sample_chains(const sampling_job& job, std::ostream& out, std::ostream& err,
                  std::chrono::steady_clock::time_point start) {
  shared_state shared(job.chains, out, err);
  std::atomic<std::uint32_t> next{0};
  std::atomic<bool> failed{false};
  // Each worker takes the next chain not yet begun and runs it to the end.
  const auto work = [&] {
    for (std::uint32_t index = next++; index < job.chains && !shared.stopped();
         index = next++) {
      try {
        if (sample_from_empty_graph(job, index, shared, start)) failed = true;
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
  shared.rethrow_if_stopped();
  return failed ? 1 : 0;
}
