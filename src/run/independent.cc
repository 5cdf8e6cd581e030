#include "run/independent.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <exception>
#include <iomanip>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "diagnostics/warm_up.h"
#include "formats/files.h"
#include "formats/independent_record.h"
#include "formats/trace.h"
#include "measures/measures.h"
#include "run/independent_chain.h"
#include "run/dag_starts.h"
#include "run/stop.h"
#include "sampler/chain_streams.h"
#include "sampler/dag_start.h"

namespace {

using steady = std::chrono::steady_clock;
using values = std::array<double, measure_count>;

// Draws of the measures kept per chain during the warm-up: at twice this
// many every other one is dropped and the gap between them doubles.
constexpr std::size_t kept_draws = 1000;
// Draws each chain adds between two verdicts: at least this many, and at
// least an eighth of those it holds, so that on a few nodes, where the walk
// is cheap, the verdicts do not cost more than the walk, and on many the
// warm-up overshoots the verdict by little.
constexpr std::int64_t round_draws = 50;
// Where the window may begin, as fractions 1/part of the draws, earliest
// first: the last half is always tried.
constexpr std::array<std::size_t, 3> window_cuts{8, 4, 2};
// A limit or a stop is looked at between walks of at most this many
// iterations.
constexpr std::int64_t halt_check_iterations = 1 << 16;

enum class halt : std::uint8_t { none, signal, iterations, time };

// What stops the chains early, shared by all of them.
struct limits {
  std::int64_t max_iterations = 0;
  std::optional<steady::time_point> deadline;

  halt reached(std::int64_t done) const {
    if (stop_signal() != 0) return halt::signal;
    if (max_iterations > 0 && done >= max_iterations) return halt::iterations;
    if (deadline && steady::now() >= *deadline) return halt::time;
    return halt::none;
  }
};

// A chain and the iterations it has walked.
struct chain_state {
  std::unique_ptr<independent_chain> walker;
  std::int64_t done = 0;
};

// `its` iterations of chain `c`, cut short by a limit or a stop; returns why.
halt walk_for(chain_state& c, std::int64_t its, const limits& lim) {
  while (its > 0) {
    if (const halt h = lim.reached(c.done); h != halt::none) return h;
    std::int64_t block = std::min(its, halt_check_iterations);
    if (lim.max_iterations > 0) block = std::min(block, lim.max_iterations - c.done);
    c.walker->walk(block);
    c.done += block;
    its -= block;
  }
  return halt::none;
}

// f(k) for every chain k on up to `threads` threads; the first halt any
// chain met (none: halt::none), the first exception rethrown.
template <class F>
halt for_each_chain(std::size_t chains, unsigned threads, F&& f) {
  std::atomic<std::size_t> next{0};
  std::mutex m;
  halt first = halt::none;
  std::exception_ptr error;
  const auto work = [&] {
    for (std::size_t k = next++; k < chains; k = next++) {
      try {
        const halt h = f(k);
        const std::lock_guard<std::mutex> lock(m);
        if (first == halt::none) first = h;
      } catch (...) {
        const std::lock_guard<std::mutex> lock(m);
        if (!error) error = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 1; t < std::min<std::size_t>(threads, chains); ++t) {
      workers.emplace_back(work);
    }
    work();
  }
  if (error) std::rethrow_exception(error);
  return first;
}

values draw_of(const independent_chain& w) { return measure_values(measure(w.graph())); }

// The last `length` draws of every chain, by measure.
std::vector<chain_draws> window_of(const std::vector<std::vector<values>>& draws,
                                   std::size_t from) {
  std::vector<chain_draws> window(measure_count, chain_draws(draws.size()));
  for (std::size_t k = 0; k < draws.size(); ++k) {
    for (std::size_t d = from; d < draws[k].size(); ++d) {
      for (std::size_t q = 0; q < measure_count; ++q) window[q][k].push_back(draws[k][d][q]);
    }
  }
  return window;
}

std::vector<quantity_summary> summaries(const window_verdict& v, double gap) {
  std::vector<quantity_summary> out;
  for (std::size_t q = 0; q < v.quantities.size(); ++q) {
    const quantity_verdict& x = v.quantities[q];
    out.push_back({measure_names[q], x.c.mean, x.constant ? NAN : x.c.rhat,
                   x.constant ? NAN : x.c.ess_bulk, x.constant ? NAN : x.c.ess_tail,
                   x.tau * gap, x.constant});
  }
  return out;
}

const char* halt_status(halt h, int signal) {
  if (h == halt::iterations) return "iteration limit";
  if (h == halt::time) return "time limit";
  if (h == halt::signal) return signal == SIGTERM ? "stopped by SIGTERM" : "stopped by SIGINT";
  return "done";
}

void print_figures(std::ostream& out, const std::vector<quantity_summary>& qs) {
  out << std::left << std::setw(18) << "measure" << std::right << std::setw(12) << "mean"
      << std::setw(8) << "r_hat" << std::setw(10) << "ess_bulk" << std::setw(10) << "ess_tail"
      << std::setw(16) << "tau_iterations" << '\n';
  for (const quantity_summary& q : qs) {
    out << std::left << std::setw(18) << q.name << std::right << std::fixed
        << std::setprecision(3) << std::setw(12) << q.mean << std::setw(8) << q.rhat
        << std::setprecision(0) << std::setw(10) << q.ess_bulk << std::setw(10) << q.ess_tail
        << std::setw(16) << q.tau_iterations << '\n';
  }
  out << std::defaultfloat << std::setprecision(6);
}

// The warm-up: every chain draws the measures every `gap` iterations until
// a window of the draws settles (or a limit or a stop comes first);
// the record takes the warm-up's length, its last window and its figures.
halt warm_up(std::vector<chain_state>& chains, unsigned threads, const limits& lim,
             std::int32_t n, window_verdict& verdict, independent_record& record) {
  std::int64_t gap = first_record_interval(n);
  std::vector<std::vector<values>> draws(chains.size());
  const window_rule rule;
  while (!verdict.settled) {
    const std::int64_t round =
        std::max<std::int64_t>(round_draws, static_cast<std::int64_t>(draws[0].size() / 8));
    const halt h = for_each_chain(chains.size(), threads, [&](std::size_t k) {
      for (std::int64_t d = 0; d < round; ++d) {
        if (const halt stop = walk_for(chains[k], gap, lim); stop != halt::none) return stop;
        draws[k].push_back(draw_of(*chains[k].walker));
      }
      return halt::none;
    });
    if (h != halt::none) {
      // Where the chains stand, the round cut short included.
      for (const chain_state& c : chains) {
        record.warm_up_iterations = std::max(record.warm_up_iterations, c.done);
      }
      return h;
    }
    record.warm_up_iterations = chains[0].done;
    if (draws[0].size() >= 2 * kept_draws) {
      for (auto& d : draws) {
        for (std::size_t i = 0; 2 * i + 1 < d.size(); ++i) d[i] = d[2 * i + 1];
        d.resize(d.size() / 2);
      }
      gap *= 2;
    }
    // The window: the draws after the earliest of the cuts at which the
    // chains already agree, so that starts near the typical graphs are not
    // made to walk twice the window.
    std::size_t from = 0;
    for (const std::size_t part : window_cuts) {
      from = draws[0].size() / part;
      verdict = judge_window(window_of(draws, from), rule);
      if (verdict.settled) break;
    }
    record.window_iterations = static_cast<std::int64_t>(draws[0].size() - from) * gap;
    record.record_interval = gap;
    record.warm_up = summaries(verdict, static_cast<double>(gap));
  }
  return halt::none;
}

// Each chain's share of the samples, the spacing apart: its sample files,
// its trace, and the measures of what it kept in kept[k]. A file that fails
// is reported, sets `failed` and stops the chains.
halt draw_samples(std::vector<chain_state>& chains, unsigned threads, const limits& lim,
                  const independent_request& request, const std::vector<std::int64_t>& share,
                  independent_record& record, std::vector<std::vector<values>>& kept,
                  bool& failed, std::ostream& err) {
  const auto its = static_cast<std::int32_t>(record.spacing);
  std::atomic<bool> any_failed{false};
  std::mutex console;
  const auto report = [&](const file_result& r, const std::string& name) {
    if (r.ok()) return;
    any_failed = true;
    const std::lock_guard<std::mutex> lock(console);
    err << (r.status == file_status::cannot_open ? "Cannot open the output file. "
                                                 : "Cannot write the output file. ")
        << name << ": " << std::strerror(r.error) << std::endl;
  };
  const halt h = for_each_chain(chains.size(), threads, [&](std::size_t k) {
    const auto chain = static_cast<std::uint32_t>(k);
    const std::string trace_name = trace_file_name(request.path, request.n_vars, its, chain);
    trace_writer trace(trace_name);
    // The trace counts from the end of the warm-up (the record says how long
    // it was), so that sample s stands at s times the spacing, as in the
    // trace of a run with that n_its.
    const std::int64_t warm_done = chains[k].done;
    const std::int64_t warm_accepted = chains[k].walker->accepted();
    halt stop = halt::none;
    for (std::int64_t s = 1; s <= share[k] && !any_failed; ++s) {
      stop = walk_for(chains[k], record.spacing, lim);
      if (stop != halt::none) break;
      const bit_graph& g = chains[k].walker->graph();
      const std::string name = sample_file_name(request.path, request.n_vars, its, chain, s);
      report(write_sample_file(name, g.out), name);
      const graph_measures m = measure(g);
      trace.add(s, chains[k].done - warm_done, chains[k].walker->accepted() - warm_accepted, m);
      kept[k].push_back(measure_values(m));
      record.written[k] = s;
    }
    report(trace.finish(), trace_name);
    return stop;
  });
  failed = any_failed;
  return h;
}

}  // namespace

std::int64_t first_record_interval(std::int32_t n) {
  return std::max<std::int64_t>(16, static_cast<std::int64_t>(n) * n / 4);
}

int sample_independent(const independent_request& request, std::ostream& out, std::ostream& err) {
  const steady::time_point began = steady::now();
  const std::size_t k_chains = request.chains;
  const unsigned threads =
      request.threads == 0 ? std::max(1U, std::thread::hardware_concurrency()) : request.threads;
  limits lim;
  lim.max_iterations = request.max_iterations;
  if (request.max_seconds > 0) {
    lim.deadline = began + std::chrono::duration_cast<steady::duration>(
                               std::chrono::duration<double>(request.max_seconds));
  }
  independent_record record;
  record.n = request.n_vars;
  record.samples = request.samples;
  record.chains = request.chains;
  record.seed = request.seed;
  record.method = request.replicas.on() ? "replica exchange" : "plain walk";
  record.copies = std::max<std::size_t>(1, request.replicas.weights.size());
  record.written.assign(k_chains, 0);
  const std::string record_name = independent_record_name(request.path, request.n_vars);
  const auto finish = [&](int status) {
    record.seconds = std::chrono::duration<double>(steady::now() - began).count();
    if (const file_result r = write_whole_file(record_name, independent_record_json(record));
        !r.ok()) {
      err << "Cannot write the output file. " << record_name << ": " << std::strerror(r.error)
          << std::endl;
      if (status == 0) status = 1;
    }
    out << "Record: " << record_name << std::endl;
    return status;
  };

  // The chains, each from the largest chain graph of a DAG of its own.
  std::vector<chain_state> chains(k_chains);
  const dag_start_request spread;
  for (std::uint32_t k = 0; k < request.chains; ++k) {
    record.start_densities.push_back(start_density(spread, k));
    if (request.replicas.on()) {
      std::vector<bit_graph> starts;
      for (std::uint32_t c = 0; c < record.copies; ++c) {
        starts.push_back(dag_start_graph(request.n_vars, request.seed, k, c, spread));
      }
      chains[k].walker = std::make_unique<replica_independent_chain>(
          request.replicas, request.seed, k, std::move(starts),
          std::max(1U, threads / std::max(1U, std::min<unsigned>(threads, request.chains))));
    } else {
      bit_graph start = dag_start_graph(request.n_vars, request.seed, k, 0, spread);
      chains[k].walker =
          std::make_unique<plain_independent_chain>(std::move(start), chain_generator(request.seed, k));
    }
  }
  out << "Method: " << record.method;
  if (request.replicas.on()) out << " (" << record.copies << " copies per chain)";
  out << ", " << request.chains << " chains from random-DAG starts" << std::endl;

  window_verdict verdict;
  const halt h = warm_up(chains, threads, lim, request.n_vars, verdict, record);
  record.warmed_up = verdict.settled;
  if (h != halt::none) {
    record.status = halt_status(h, stop_signal());
    err << "ombrel: " << record.status << " reached during the warm-up, after "
        << record.warm_up_iterations << " iterations per chain: the chains do not agree yet"
        << " (R-hat and ESS of the last window in " << record_name << "); nothing sampled"
        << std::endl;
    return finish(h == halt::signal ? 128 + stop_signal() : limit_status);
  }
  const auto gap = static_cast<double>(record.record_interval);
  const double spacing = spacing_for(verdict.tau * gap, gap);
  record.spacing = static_cast<std::int64_t>(spacing);
  const window_rule rule;
  out << "Warm-up: " << record.warm_up_iterations << " iterations per chain; every R-hat <= "
      << rule.rhat_limit << " and bulk and tail ESS >= " << rule.min_ess << " over the last "
      << record.window_iterations << std::endl;
  print_figures(out, record.warm_up);
  out << "Spacing: " << record.spacing
      << " iterations (twice the largest autocorrelation time)" << std::endl;
  if (record.spacing > 2147483647) {
    err << "ombrel: a spacing of " << record.spacing
        << " iterations is beyond what file names hold (2147483647)" << std::endl;
    record.status = "spacing too long";
    return finish(limit_status);
  }

  // The N samples, shared among the chains: the first N mod K take one more.
  std::vector<std::int64_t> share(k_chains, request.samples / request.chains);
  const auto more = static_cast<std::size_t>(request.samples % request.chains);
  for (std::size_t k = 0; k < more; ++k) ++share[k];
  if (request.max_iterations > 0 &&
      record.warm_up_iterations + share[0] * record.spacing > request.max_iterations) {
    record.status = "iteration limit";
    err << "ombrel: the samples need " << record.warm_up_iterations + share[0] * record.spacing
        << " iterations per chain in all, beyond --max-iterations " << request.max_iterations
        << "; nothing sampled" << std::endl;
    return finish(limit_status);
  }
  std::vector<std::vector<values>> kept(k_chains);
  bool failed = false;
  const halt stopped =
      draw_samples(chains, threads, lim, request, share, record, kept, failed, err);
  // The figures of the kept samples, on the prefix every chain has.
  std::size_t common = kept[0].size();
  for (const auto& k : kept) common = std::min(common, k.size());
  record.kept_per_chain = static_cast<std::int64_t>(common);
  if (common >= 4) {
    for (auto& k : kept) k.resize(common);
    window_rule none = rule;
    none.min_draws = 0;
    record.kept = summaries(judge_window(window_of(kept, 0), none),
                            static_cast<double>(record.spacing));
  }
  std::int64_t written = 0;
  for (const std::int64_t w : record.written) written += w;
  if (stopped != halt::none) {
    record.status = halt_status(stopped, stop_signal());
    err << "ombrel: " << record.status << " reached after " << written << " of "
        << request.samples << " samples; those written are kept" << std::endl;
  } else {
    record.status = failed ? "file error" : "done";
  }
  out << "Samples: " << written << " of " << request.samples << " written (spacing "
      << record.spacing << "; ombrel-stats --burn-in 0 reads them)" << std::endl;
  if (!record.kept.empty()) print_figures(out, record.kept);
  if (stopped == halt::signal) return finish(128 + stop_signal());
  if (stopped != halt::none) return finish(limit_status);
  return finish(failed ? 1 : 0);
}
