/*
 * Runs one chain as a set of copies, each walking at its own weight, and writes the results of
 * copy 0. sample_replica_chain picks the engine type and builds the set; walk_replica_chain then
 * alternates blocks of iterations with exchange rounds and writes a sample and a trace row every
 * n_its iterations, as the job asks. The exchange table and the summary come last, and only when
 * the walk was not stopped. File failures are reported as they happen and collected in the
 * returned flag.
 */
#include "driver/replica_sampling.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <thread>

#include "driver/stop.h"
#include "driver/trace.h"
#include "graph/matrix.h"
#include "measures/measures.h"
#include "sampler/packed_engine.h"
#include "sampler/verified_engine.h"
#include "tempering/copy_pool.h"
#include "tempering/replica_set.h"

namespace {

using steady = std::chrono::steady_clock;

// These overloads let the walk template read the packed graph of either engine type.
const bit_graph& graph_of(const packed_engine& e) { return e.graph; }
const bit_graph& graph_of(const verified_engine& e) { return e.packed.graph; }

// A stop request is looked at between blocks of at most this many
// iterations, as in the plain walk.
constexpr std::int64_t stop_check_iterations = 4096;

// Gives the shortest fixed-notation digits that read back as the same double, independent of
// locale: 0.5 gives "0.5". Even the tiniest doubles need fewer than 330 characters, so the
// conversion cannot run out of room.
std::string decimal(double v) {
  std::array<char, 400> text{};
  const auto r = std::to_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  return {text.data(), r.ptr};
}

// One row per pair of neighbouring copies.
template <walk_engine Engine>
std::string exchange_text(const replica_set<Engine>& set) {
  std::string text = "pair,weight,lower_weight,proposed,accepted,rate\n";
  // Four copies give three rows. Adding to i, rather than subtracting from the unsigned count,
  // keeps an empty set from wrapping around.
  for (std::size_t i = 0; i + 1 < set.copies(); ++i) {
    text += std::to_string(i) + ',' + decimal(set.weights[i]) + ',' +
            decimal(set.weights[i + 1]) + ',' + std::to_string(set.tried[i]) + ',' +
            std::to_string(set.swapped[i]) + ',';
    // A pair with 3 swaps in 12 proposals gets 0.25; one that was never proposed gets "nan"
    // instead of a division by zero.
    text += set.tried[i] > 0 ? decimal(static_cast<double>(set.swapped[i]) /
                                       static_cast<double>(set.tried[i]))
                             : std::string("nan");
    text += '\n';
  }
  return text;
}

// The returned flag means that an output file failed. A stop alone does not set it.
template <walk_engine Engine>
bool walk_replica_chain(replica_set<Engine>& set, const sampling_job& job, std::uint32_t index,
                        const chain_reports& reports, steady::time_point chain_began) {
  const std::uint32_t chain = job.first_chain + index;
  const std::optional<std::uint32_t> named =
      job.name_chains ? std::optional<std::uint32_t>(chain) : std::nullopt;
  bool failed = false;
  const std::string trace_name = trace_file_name(job.path, job.n_vars, job.n_its, named);
  std::optional<trace_writer> trace;
  if (job.trace) {
    trace.emplace(trace_name);
    failed |= reports.failure(trace->status(), trace_name);
  }
  // Called on both ways out of the walk. A trace that could not be opened was already reported
  // above, so it is not reported twice.
  const auto finish_trace = [&] {
    if (trace && trace->status().status != file_status::cannot_open) {
      failed |= reports.failure(trace->finish(), trace_name);
    }
  };
  // The work is split by copy, so threads beyond the number of copies would have nothing to do.
  copy_pool pool(std::min<unsigned>(copy_threads(job), static_cast<unsigned>(set.copies())));
  const auto for_each_copy = [&pool](std::size_t count, auto&& f) {
    if (pool.threads() == 1) {
      for (std::size_t c = 0; c < count; ++c) f(c);
    } else {
      pool.run(count, std::function<void(std::size_t)>(f));
    }
  };
  // Iterations since the last round of exchanges; rounds fall every
  // swap_every iterations of the walk, across sample boundaries.
  std::int64_t since_round = 0;
  // Once per block and per sample, as the plain walk does.
  const auto publish = [&](std::int64_t samples, std::int64_t done) {
    if (reports.progress == nullptr) return;
    const std::int64_t its = samples * job.n_its + done;
    reports.progress->publish(samples, its, its, set.accepted[0]);
  };
  for (std::int64_t s = 1; s <= job.n_samples && !reports.stopped(); ++s) {
    for (std::int64_t done = 0; done < job.n_its;) {
      // Looked at before each block, so the copies are all at the same iteration when the walk
      // ends. The trace is finished first to keep its rows; the exchange table and summary are not
      // written.
      if (stop_signal() != 0) {
        finish_trace();
        reports.message("ombrel: stopped " +
                        (named ? "chain " + std::to_string(*named) + ' ' : std::string()) +
                        "at sample " + std::to_string(s) + ", iteration " +
                        std::to_string(done) + " of " + std::to_string(job.n_its) +
                        "; no checkpoint: a run with --replicas starts again from the start");
        reports.stopped_by_signal();
        return failed;
      }
      // A block ends at the nearest of the stop check, the sample and the exchange round. With
      // swap_every 1000 and n_its 2500, the first sample takes blocks of 1000, 1000 and 500, and
      // the second starts with 500 to complete the round. swap_every must be at least 1, since a
      // block of 0 would never advance.
      const std::int64_t block = std::min({stop_check_iterations, job.n_its - done,
                                           job.replicas.swap_every - since_round});
      walk_copies(set, block, for_each_copy);
      done += block;
      since_round += block;
      publish(s - 1, done);
      // Equality is enough, because a block never runs past the round.
      if (since_round == job.replicas.swap_every) {
        exchange_round(set);
        since_round = 0;
      }
    }
    // Samples, trace rows and the summary's acceptance count all come from copy 0; the other
    // copies only show in the exchange table and the warnings.
    const bit_graph& g = graph_of(*set.engines[0]);
    if (job.samples) {
      const std::string name = sample_file_name(job.path, job.n_vars, job.n_its, named, s);
      failed |= reports.failure(write_sample_file(name, g.out), name);
    }
    if (trace) trace->add(s, s * job.n_its, set.accepted[0], measure(g));
    // The iteration total is the one last published by the blocks, but the sample now counts as
    // done because its file has been handled.
    publish(s, 0);
    if (s % 100 == 0) reports.hundred_written(s);
  }
  finish_trace();
  // The summary divides by n_samples * n_its, which would be wrong for a walk that was cut short.
  if (reports.stopped()) return failed;
  const std::string exchange_name = exchange_file_name(job.path, job.n_vars, job.n_its, named);
  failed |= reports.failure(write_whole_file(exchange_name, exchange_text(set)), exchange_name);
  for (std::size_t i = 0; i + 1 < set.copies(); ++i) {
    // Without a proposal there is no rate to judge, and the division below would be 0 / 0.
    if (set.tried[i] == 0) continue;
    const double rate =
        static_cast<double>(set.swapped[i]) / static_cast<double>(set.tried[i]);
    if (rate >= low_exchange_rate) continue;
    std::ostringstream warn;
    warn << "ombrel: warning: " << (named ? "chain " + std::to_string(*named) + ": " : "")
         << "copies at weights " << decimal(set.weights[i]) << " and "
         << decimal(set.weights[i + 1]) << " exchanged in " << 100.0 * rate
         << "% of " << set.tried[i]
         << " proposals: the graphs hardly pass there; use more copies (--replicas) "
            "or a closer --ladder";
    reports.message(warn.str());
  }
  const std::string name = summary_file_name(job.path, job.n_vars, job.n_its, named);
  failed |= reports.failure(
      write_summary_file(name, set.accepted[0], job.n_samples, job.n_its, chain_began), name);
  return failed;
}

}  // namespace

std::string exchange_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                               std::optional<std::uint32_t> chain) {
  std::string name = path + "Exchange.n" + std::to_string(n) + ".i" + std::to_string(n_its);
  if (chain) name += ".chain" + std::to_string(*chain);
  return name + ".csv";
}

// Splits the threads among the chains that run at once: 8 threads and 3 chains give 2 per chain,
// and the remainder stays unused. A job.threads of 0 asks for the hardware count, which the
// library may report as 0, hence the lower bound of 1.
unsigned copy_threads(const sampling_job& job) {
  const unsigned asked =
      job.threads == 0 ? std::max(1U, std::thread::hardware_concurrency()) : job.threads;
  return std::max(1U, asked / threads_to_run(job));
}

bool sample_replica_chain(const sampling_job& job, std::uint32_t index,
                          const chain_reports& reports, steady::time_point start) {
  const std::uint32_t chain = job.first_chain + index;
  const std::vector<double>& w = job.replicas.weights;
  // Every copy begins from the --start graph, or from the empty graph.
  const auto first_graph = [&] {
    // Returned by value, so each engine is built from a graph of its own.
    return job.start != nullptr ? *job.start : make_bit_graph(job.n_vars);
  };
  if (job.verify) {
    // The set's type depends on the engine, so each branch builds its own and makes its own call.
    // The verified engine is built from a graph_matrix, so the packed start graph is unpacked
    // first.
    auto set = make_replica_set<verified_engine>(w, job.limits, job.seed, chain, [&](std::size_t) {
      graph_matrix m = make_matrix(job.n_vars);
      to_graph_matrix(first_graph(), m);
      return verified_engine(m);
    });
    return walk_replica_chain(set, job, index, reports, start);
  }
  auto set = make_replica_set<packed_engine>(w, job.limits, job.seed, chain, [&](std::size_t) {
    return packed_engine(first_graph());
  });
  return walk_replica_chain(set, job, index, reports, start);
}
