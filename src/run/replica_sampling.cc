/*
 * Walks the coupled copies of one chain from its start or checkpoint to its last file.
 * sample_replica_chain gathers the starting state, builds a replica set on the engine the job asks
 * for and passes it to walk_replica_chain, which alternates blocks of iterations with rounds of
 * exchanges. Slot 0 is the copy whose graph, measures and accepted moves are written out. The
 * position lives in a replica_position, the streams and exchange counts in the set, and each save
 * joins the two. A file that cannot be written does not end the walk: failures gather in one flag,
 * which is the return value.
 */
#include "run/replica_sampling.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "formats/checkpoint.h"
#include "formats/replica_checkpoint.h"
#include "run/stop.h"
#include "formats/trace.h"
#include "graph/matrix.h"
#include "measures/measures.h"
#include "sampler/packed_engine.h"
#include "sampler/verified_engine.h"
#include "tempering/copy_pool.h"
#include "tempering/replica_set.h"

namespace {

using steady = std::chrono::steady_clock;

const bit_graph& graph_of(const packed_engine& e) { return e.graph; }
const bit_graph& graph_of(const verified_engine& e) { return e.packed.graph; }

// A stop request is looked at between blocks of at most this many
// iterations, as in the plain walk.
constexpr std::int64_t stop_check_iterations = 4096;

// Fixed notation without a precision gives the shortest digits that read back as the same double,
// never an exponent. The buffer has room for the extremes: the largest double has 309 digits, and
// the smallest above zero takes 326 characters.
std::string decimal(double v) {
  std::array<char, 400> text{};
  const auto r = std::to_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  return {text.data(), r.ptr};
}

// One row per pair of neighbouring copies.
template <walk_engine Engine>
std::string exchange_text(const replica_set<Engine>& set) {
  std::string text = "pair,weight,lower_weight,proposed,accepted,rate\n";
  for (std::size_t i = 0; i + 1 < set.copies(); ++i) {
    text += std::to_string(i) + ',' + decimal(set.weights[i]) + ',' +
            decimal(set.weights[i + 1]) + ',' + std::to_string(set.tried[i]) + ',' +
            std::to_string(set.swapped[i]) + ',';
    // A pair that was never proposed has no rate, and dividing would be 0 by 0. With 120 proposals
    // and 30 exchanges the rate is 0.25.
    text += set.tried[i] > 0 ? decimal(static_cast<double>(set.swapped[i]) /
                                       static_cast<double>(set.tried[i]))
                             : std::string("nan");
    text += '\n';
  }
  return text;
}

// What a checkpoint holds of the copies: slot by slot, and the exchanges.
template <walk_engine Engine>
replica_record record_of(const replica_set<Engine>& set) {
  // odd_round is not part of this record: save puts it into the position instead, and
  // sample_replica_chain takes it back from there.
  replica_record r;
  r.accepted = set.accepted;
  r.streams = set.streams;
  for (const auto& e : set.engines) r.graphs.push_back(graph_of(*e));
  r.exchange_stream = set.exchange_stream;
  r.tried = set.tried;
  r.swapped = set.swapped;
  return r;
}

template <walk_engine Engine>
bool walk_replica_chain(replica_set<Engine>& set, const sampling_job& job, std::uint32_t index,
                        const chain_reports& reports, steady::time_point start,
                        replica_position at, const chain_start& from) {
  const std::uint32_t chain = job.first_chain + index;
  const std::optional<std::uint32_t> named =
      job.name_chains ? std::optional<std::uint32_t>(chain) : std::nullopt;
  // The chain's time goes on from what its earlier runs spent.
  const steady::time_point chain_began = chain_start_time(start, at.elapsed);
  bool failed = false;
  const std::string trace_name = trace_file_name(job.path, job.n_vars, job.n_its, named);
  std::optional<trace_writer> trace =
      open_chain_trace(job.trace, trace_name, from.from_checkpoint, from.trace_bytes);
  if (trace) failed |= reports.failure(trace->status(), trace_name);
  const auto finish_trace = [&] {
    // A trace that could not be opened was already reported when it was opened, so it is not
    // finished or reported again.
    if (trace && trace->status().status != file_status::cannot_open) {
      failed |= reports.failure(trace->finish(), trace_name);
    }
  };
  const std::string checkpoint_name =
      checkpoint_file_name(job.path, job.n_vars, job.n_its, named);
  steady::time_point saved = steady::now();
  const auto save = [&] {
    // One reading of the clock serves both the time spent, which includes earlier runs, and the
    // start of the wait until the next save.
    saved = steady::now();
    at.elapsed = std::chrono::duration<double>(saved - chain_began).count();
    at.odd_round = set.odd_round;
    failed |= reports.failure(
        write_whole_file(checkpoint_name,
                         replica_checkpoint_text(job, named, at, record_of(set))),
        checkpoint_name);
  };
  // More threads than copies would find nothing to do, so the number of copies caps the pool.
  copy_pool pool(std::min<unsigned>(copy_threads(job), static_cast<unsigned>(set.copies())));
  const auto for_each_copy = [&pool](std::size_t count, auto&& f) {
    if (pool.threads() == 1) {
      for (std::size_t c = 0; c < count; ++c) f(c);
    } else {
      pool.run(count, std::function<void(std::size_t)>(f));
    }
  };
  // Once per block and per sample, as the plain walk does.
  const std::int64_t first_iteration = (at.next_sample - 1) * job.n_its + at.done;
  const auto publish = [&] {
    if (reports.progress == nullptr) return;
    const std::int64_t its = (at.next_sample - 1) * job.n_its + at.done;
    reports.progress->publish(at.next_sample - 1, its, its - first_iteration, set.accepted[0]);
  };
  publish();
  while (at.next_sample <= job.n_samples && !reports.stopped()) {
    const std::int64_t s = at.next_sample;
    while (at.done < job.n_its && stop_signal() == 0) {
      // Rounds of exchanges fall every swap_every iterations of the walk,
      // across sample boundaries.
      const std::int64_t block = std::min({stop_check_iterations, job.n_its - at.done,
                                           job.replicas.swap_every - at.since_round});
      // The block is the smallest of three distances. With 2000 iterations left in the sample and
      // 900 of 1000 walked since the last round, it is min(4096, 2000, 100) = 100, and a round
      // follows.
      walk_copies(set, block, for_each_copy);
      at.done += block;
      at.since_round += block;
      publish();
      // Equality is enough, because a block never reaches past the next round.
      if (at.since_round == job.replicas.swap_every) {
        exchange_round(set);
        at.since_round = 0;
      }
      // Saves part-way through a long sample. Once the sample's walk is complete this is passed
      // over, and the check after the sample is written decides instead.
      if (at.done < job.n_its && steady::now() - saved >= checkpoint_interval) save();
    }
    // A sample whose walk is complete is written before the chain stops.
    if (stop_signal() != 0 && (at.done < job.n_its || job.n_its == 0)) {
      // The trace is finished before the checkpoint is written, so the checkpoint does not count
      // rows the file lacks. With n_its at 0 no sample is ever part-way, so the condition names
      // that case apart; otherwise a stop would not be seen here.
      finish_trace();
      save();
      reports.message("ombrel: stopped " +
                      (named ? "chain " + std::to_string(*named) + ' ' : std::string()) +
                      "at sample " + std::to_string(at.next_sample) + ", iteration " +
                      std::to_string(at.done) + " of " + std::to_string(job.n_its) +
                      "; checkpoint " + checkpoint_name);
      reports.stopped_by_signal();
      return failed;
    }
    // The other copies reach the output only through exchanges with this slot.
    const bit_graph& g = graph_of(*set.engines[0]);
    if (job.samples) {
      const std::string name = sample_file_name(job.path, job.n_vars, job.n_its, named, s);
      failed |= reports.failure(write_sample_file(name, g.out), name);
    }
    if (trace) trace->add(s, s * job.n_its, set.accepted[0], measure(g));
    // The position moves to the start of the next sample before any save below, so a resumed chain
    // does not write this one twice. since_round is left alone, as rounds run across samples.
    ++at.next_sample;
    at.done = 0;
    publish();
    if (steady::now() - saved >= sample_checkpoint_gap) {
      // The trace must hold at least the rows the checkpoint counts.
      if (trace) trace->sync();
      save();
    }
    if (s % 100 == 0) reports.hundred_written(s);
  }
  finish_trace();
  if (reports.stopped()) return failed;
  // Written at the end only: a resumed chain has its counts from the checkpoint.
  const std::string exchange_name = exchange_file_name(job.path, job.n_vars, job.n_its, named);
  const file_result exchanges = write_whole_file(exchange_name, exchange_text(set));
  failed |= reports.failure(exchanges, exchange_name);
  for (std::size_t i = 0; i + 1 < set.copies(); ++i) {
    // No proposals means no rate to judge; this also keeps the division below from a zero divisor.
    if (set.tried[i] == 0) continue;
    const double rate =
        static_cast<double>(set.swapped[i]) / static_cast<double>(set.tried[i]);
    // A low rate only brings a warning and does not set failed.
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
  const file_result summary =
      write_summary_file(name, set.accepted[0], job.n_samples, job.n_its, chain_began);
  failed |= reports.failure(summary, name);
  // Both files must be written before the checkpoint goes, since it is what a resumed run would
  // write them from.
  if (summary.ok() && exchanges.ok()) {
    // The chain is complete: nothing is left to resume.
    std::remove(checkpoint_name.c_str());
  } else {
    // The walk is done; a resumed run only writes its last files again.
    save();
  }
  return failed;
}

}  // namespace

// With path out/, n 20, n_its 1000 and chain 2 the name is out/Exchange.n20.i1000.chain2.csv;
// without a chain number that part is left out.
std::string exchange_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                               std::optional<std::uint32_t> chain) {
  std::string name = path + "Exchange.n" + std::to_string(n) + ".i" + std::to_string(n_its);
  if (chain) name += ".chain" + std::to_string(*chain);
  return name + ".csv";
}

// The threads are shared out evenly among the chains that run at once: 16 for 4 chains give 4
// each. 4 for 8 would give 0, which is raised to 1. hardware_concurrency may return 0 when it
// cannot tell, hence the inner maximum.
unsigned copy_threads(const sampling_job& job) {
  const unsigned asked =
      job.threads == 0 ? std::max(1U, std::thread::hardware_concurrency()) : job.threads;
  return std::max(1U, asked / threads_to_run(job));
}

bool sample_replica_chain(const sampling_job& job, std::uint32_t index, const chain_start& from,
                          const chain_reports& reports, steady::time_point start) {
  const std::uint32_t chain = job.first_chain + index;
  const std::vector<double>& w = job.replicas.weights;
  replica_position at;
  replica_record record;
  if (from.from_checkpoint) {
    const std::optional<std::uint32_t> named =
        job.name_chains ? std::optional<std::uint32_t>(chain) : std::nullopt;
    const std::string name = checkpoint_file_name(job.path, job.n_vars, job.n_its, named);
    // The file is read again here for its contents; an error is thrown instead of falling back to
    // a fresh start.
    replica_checkpoint_read c = read_replica_checkpoint(name, job, named);
    // Checked before the run began; only a change since then fails here.
    if (!c.error.empty()) throw std::runtime_error(name + ": " + c.error);
    at = c.at;
    record = std::move(c.record);
  }
  // Each copy begins from its checkpoint's graph, or from the --start
  // graph, or from the empty graph.
  const auto first_graph = [&](std::size_t c) -> bit_graph {
    // Moves the graph out of the record, so each copy may be asked for once only.
    if (from.from_checkpoint) return std::move(record.graphs[c]);
    return job.start != nullptr ? *job.start : make_bit_graph(job.n_vars);
  };
  // The streams and counts of the checkpoint, in their slots.
  const auto go_on = [&](auto& set) {
    // The set was built with new streams from the seed and zero progress; a resumed chain
    // overwrites them so that its draws go on where they stopped. The weights still come from the
    // job.
    if (from.from_checkpoint) {
      set.accepted = record.accepted;
      set.streams = record.streams;
      set.exchange_stream = record.exchange_stream;
      set.tried = record.tried;
      set.swapped = record.swapped;
      set.odd_round = at.odd_round;
    }
    return walk_replica_chain(set, job, index, reports, start, at, from);
  };
  // The verified engine is built from a matrix, so the packed graph is unpacked first. The two
  // engines make sets of different types, which is why go_on is generic.
  if (job.verify) {
    auto set = make_replica_set<verified_engine>(w, job.limits, job.seed, chain, [&](std::size_t c) {
      graph_matrix m = make_matrix(job.n_vars);
      to_graph_matrix(first_graph(c), m);
      return verified_engine(m);
    });
    return go_on(set);
  }
  auto set = make_replica_set<packed_engine>(w, job.limits, job.seed, chain, [&](std::size_t c) {
    return packed_engine(first_graph(c));
  });
  return go_on(set);
}
