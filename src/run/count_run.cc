/*
 * Runs a count from its request to its exit status: it makes the walks, puts a checkpoint back if
 * there is one, warms the copies up, samples until the target or a limit, then prints the estimate
 * and writes the histograms and the record. The walks are shared by reference with count_saver,
 * which the callbacks in count_limits call as rounds end. The order matters: the checkpoint's seed
 * must be known before the walks are made, and the checkpoint goes only after the last files are
 * written. A figure that could not be had is NaN throughout.
 */
#include "run/count_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>

#include "measures/counting/count_ladder.h"
#include "measures/counting/essential_graphs.h"
#include "measures/counting/rare_fraction.h"
#include "sampler/parallel.h"
#include "exact/sparse_classes.h"
#include "formats/count_checkpoint.h"
#include "formats/count_record.h"
#include "formats/files.h"
#include "run/count_resume.h"
#include "run/count_sampling.h"
#include "run/stale_files.h"
#include "run/services/stop.h"

namespace {

// The shares of a kind of graph: exact count over the estimate, beside the
// share among the samples at weight 1 and the count that share gives.
share_figures share_of(double log_exact, double hits, double draws, double effective,
                       double log_count, double log_count_se) {
  share_figures s;
  s.log_exact_count = log_exact;
  // A difference of logs, as the counts may be too large for a double: an exact count of 50
  // against an estimate of 200 gives ln 0.25 = -1.386.
  s.log_share = log_exact - log_count;
  const fraction_interval f = rare_fraction(hits, draws, effective);
  s.sampled = f.fraction;
  s.sampled_low = f.low;
  s.sampled_high = f.high;
  s.hits = hits;
  s.draws = draws;
  s.effective_draws = effective;
  // These stay NaN when the sampled share cannot give a count, and print_share then leaves that
  // part out.
  s.route_log_count = NAN;
  s.route_log_count_se = NAN;
  s.agreement = NAN;
  // Without hits the log of the share would be infinite, and with nothing but hits its standard
  // error would be 0, so neither gives a usable second estimate.
  if (std::isfinite(log_exact) && hits > 0 && hits < draws) {
    const double p = f.fraction;
    // The share p is exact / count, so the count is exact / p. The error of ln p comes from the
    // binomial spread over the effective draws: p = 0.25 worth 300 draws gives sqrt(0.75 / 75) =
    // 0.1.
    s.route_log_count = log_exact - std::log(p);
    s.route_log_count_se = std::sqrt((1 - p) / (p * effective));
    // Signed: positive when the estimate lies above the count the share gives. hypot joins the two
    // errors as if they were independent.
    s.agreement = (log_count - s.route_log_count) /
                  std::hypot(log_count_se, s.route_log_count_se);
  }
  return s;
}

// The effective number of draws of an indicator from the spread of its
// groups' shares; without hits (no spread to see) the draws over the
// warm-up's autocorrelation time.
double effective_draws(const std::vector<count_block>& groups, double count_block::*hits,
                       double tau_rounds) {
  double draws = 0;
  double h = 0;
  for (const auto& g : groups) {
    draws += g.draws;
    h += g.*hits;
  }
  // A time below one round counts as one, so this is at most the draws: 5000 draws at a time of 20
  // rounds are worth 250.
  const double fallback = draws / std::max(1.0, tau_rounds);
  // One group shows no spread, and a share of exactly 0 or 1 would make p * (1 - p) zero and the
  // draws worth nothing.
  if (groups.size() < 2 || h == 0 || h == draws) return fallback;
  const double p = h / draws;
  double ss = 0;
  // Every group counts alike in the spread, whatever its size, and must hold draws, as its share
  // is divided by them.
  for (const auto& g : groups) {
    const double d = g.*hits / g.draws - p;
    ss += d * d;
  }
  const auto b = static_cast<double>(groups.size());
  const double var_of_mean = ss / (b - 1) / b;
  // Groups that agree exactly would divide by zero below; they are taken as fully independent
  // draws.
  if (!(var_of_mean > 0)) return draws;
  // The number of independent draws whose variance p * (1 - p) / n equals the one seen. Two equal
  // groups with shares 0.2 and 0.4 give p = 0.3, ss = 0.02 and a variance of 0.01, so 0.21 / 0.01
  // = 21 draws, capped at those really made.
  return std::min(draws, p * (1 - p) / var_of_mean);
}

// Takes the log because the number itself may be beyond a double: 400.5 splits into 10^0.5 and 400
// and prints as 3.1623e400. floor keeps the leading figure at 1 or more for negative logs too.
std::string scientific(double log10_value) {
  const double exponent = std::floor(log10_value);
  std::ostringstream s;
  s << std::fixed << std::setprecision(4) << std::pow(10.0, log10_value - exponent) << "e"
    << static_cast<long long>(exponent);
  return s.str();
}

std::string fixed(double v, int digits) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(digits) << v;
  return s.str();
}

void print_share(std::ostream& out, const std::string& what, const share_figures& s,
                 bool exact_known) {
  out << what << ": ";
  if (exact_known) {
    out << "exact count / count = " << fixed(std::exp(s.log_share), 6) << " (ln "
        << fixed(s.log_share, 4) << "); ";
  }
  out << "among the samples at weight 1: " << s.hits << " of " << s.draws << " = "
      << std::setprecision(4) << s.sampled << ", 95% interval " << s.sampled_low << " to "
      << s.sampled_high << " (worth " << std::setprecision(6) << std::round(s.effective_draws)
      << " draws)";
  if (std::isfinite(s.agreement)) {
    out << "; that share gives ln count " << fixed(s.route_log_count, 4) << " +- "
        << fixed(s.route_log_count_se, 4) << ", " << fixed(s.agreement, 2)
        << " combined standard errors from the estimate";
  }
  out << '\n';
}

// Pools the chains before dividing, so a chain weighs by its proposals: 30 of 100 and 10 of 20
// give 40 / 120, not the mean of the two rates. Rate i belongs to weights i and i + 1, and a pair
// never tried is NaN, not 0.
void fill_exchanges(count_record& r, const count_walks& w) {
  const std::size_t pairs = r.weights.size() - 1;
  r.exchange_rates.assign(pairs, 0);
  for (std::size_t i = 0; i < pairs; ++i) {
    double tried = 0;
    double swapped = 0;
    for (const auto& set : w.chains) {
      tried += static_cast<double>(set.state.tried[i]);
      swapped += static_cast<double>(set.state.swapped[i]);
    }
    r.exchange_rates[i] = tried > 0 ? swapped / tried : NAN;
  }
}

// One set of lines per chain, block and copy, in that order. The index within a block's edges is
// the copy's, so it also picks the weight.
std::string histograms_text(const count_samples& s, const std::vector<double>& weights) {
  std::string text = count_histograms_header();
  for (std::size_t k = 0; k < s.blocks.size(); ++k) {
    for (std::size_t b = 0; b < s.blocks[k].size(); ++b) {
      const auto& h = s.blocks[k][b].edges;
      for (std::size_t c = 0; c < h.size(); ++c) {
        append_histogram_lines(text, {static_cast<std::uint32_t>(k), b, c, weights[c],
                                      h[c].first, &h[c].counts});
      }
    }
  }
  return text;
}

// A target reached wins over a signal that came late. Otherwise the status follows the shell's
// habit, so SIGINT (2) gives 130, and 3 means a limit ended the count.
int exit_status(bool reached) {
  if (reached) return 0;
  if (const int s = stop_signal(); s != 0) return 128 + s;
  return 3;
}

// A count whose copies did not turn two lines into a complex from its
// start: its samples are still those of every copy's target (the turns do
// not change it), but no count run in one go, by either build, walks as it
// did.
void print_turns_note(std::ostream& out, const std::string& checkpoint, std::int64_t turns_from,
                      bool unrecorded) {
  if (unrecorded) {
    out << "note: " << checkpoint << " was written by a build that did not record the copies'"
        << " moves: up to its " << turns_from << " rounds they may have walked without turning"
        << " two lines into a complex, which they do from here on. The estimate stays sound (the"
        << " turns leave every copy's target as it was), but its record and histograms will be"
        << " those of no count run in one go; for those, count again in another folder. The"
        << " record says so (turns_from_round " << turns_from << ")." << std::endl;
  } else if (turns_from > 0) {
    out << "note: the copies turn two lines into a complex from round " << turns_from
        << " on: the count went on from a checkpoint that did not record its moves (the"
        << " record's turns_from_round)" << std::endl;
  }
}

// The error_code form does not throw: a path that cannot be looked up counts as not there.
bool file_exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

}  // namespace

// Returns 0 when the target was reached and the files were written, 2 when a resume has a bad
// checkpoint or nothing to go on with, 1 when a last file failed, and otherwise what exit_status
// gives.
int count_classes(const count_request& request, std::ostream& out, std::ostream& err) {
  // A copy of its own, since a resume replaces the seed; the saver keeps a reference to this copy.
  count_request rq = request;
  const int n = rq.n_vars;
  const std::vector<double> weights = count_ladder(n, default_count_spacing, count_anchor_edges);
  const count_key key = count_checkpoint_key(rq, weights);
  const std::string checkpoint = count_checkpoint_name(rq.path, n);
  const std::string record = count_record_name(rq.path, n);
  const std::string hist = count_histograms_name(rq.path, n);
  std::optional<count_checkpoint_read> c;
  // The checkpoint is looked for first, because a count that stopped short leaves a record beside
  // it. A record alone is taken as a finished count, and with neither file --resume simply starts
  // a new one.
  if (rq.resume && file_exists(checkpoint)) {
    c = read_count_checkpoint(checkpoint, key);
    if (!c->error.empty()) {
      err << "ombrel: bad checkpoint " << checkpoint << ": " << c->error << std::endl;
      return 2;
    }
    // Must come before make_count_walks, so that the walks are made on the seed the checkpoint was
    // walked with.
    rq.seed = c->seed;
  } else if (rq.resume && file_exists(record)) {
    err << "ombrel: nothing to resume: " << record << " is there and " << checkpoint
        << " is not, so the count ended; a new count needs another path" << std::endl;
    return 2;
  }
  // The limit on iterations is rounded up to whole rounds without adding to it first, which could
  // overflow: for rounds of 100 iterations, 200 gives 1 + 199 / 100 = 2 rounds and 201 gives 3.
  count_limits limits;
  limits.target_se = rq.target_se;
  limits.max_seconds = rq.max_seconds;
  // Rounds of count_swap_every iterations, the last one whole.
  limits.max_rounds = rq.max_iterations > 0 ? 1 + (rq.max_iterations - 1) / count_swap_every : 0;
  limits.start = std::chrono::steady_clock::now();
  limits.progress = [&out](const std::string& line) { out << "  " << line << std::endl; };
  const unsigned threads = threads_asked(rq.threads);
  count_walks w = make_count_walks(n, weights, rq.seed, rq.chains, threads);
  // The exact numbers of classes with few edges (as many as there are pairs
  // at most), which the estimate holds fixed.
  const int anchor_edges = std::min(count_anchor_edges, n * (n - 1) / 2);
  const std::vector<double> anchor =
      sparse_class_counts(n, anchor_edges, static_cast<int>(threads));
  // The same numbers as logs, entry for entry, with minus infinity for a count of zero.
  std::vector<double> known(anchor.size());
  std::transform(anchor.begin(), anchor.end(), known.begin(),
                 [](double g) { return g > 0 ? std::log(g) : -INFINITY; });
  count_warm_up warm;
  count_samples s;
  // The last checkpoint is set to the start of the run, so the first periodic one falls due a full
  // count_checkpoint_every later.
  count_saver saver{rq, key, checkpoint, w, 0, limits.start, limits.start, false, false};
  if (c) {
    // Read before the progress is moved into restore_count.
    saver.elapsed_before = c->progress.elapsed;
    if (const std::string e = restore_count(rq, std::move(c->progress), w, warm, s); !e.empty()) {
      err << "ombrel: bad checkpoint " << checkpoint << ": " << e << std::endl;
      return 2;
    }
  }
  // Runs only after the checkpoint was read and put back, so a refused resume removes nothing.
  // Only temporaries of this count's own three files are named.
  if (rq.resume) {
    // What a kill left half written.
    remove_stale_temporaries(
        rq.path,
        [&](std::string_view name) {
          return name == checkpoint || name == record || name == hist;
        },
        out);
  }
  // The phase just restored is the phase on disk; without this, a resumed sampling would save at
  // its first round as if the phase had changed.
  saver.saved_sampling = warm.settled;
  // The callbacks must use the state they are handed: warm and s are moved into the calls that run
  // the warm-up and the sampling, so the outer objects are not current meanwhile. Only warm may be
  // read while sampling, as it is final by then. A null samples pointer tells the saver that the
  // count is warming up.
  limits.warm_up_round = [&](const count_warm_up& at) { saver.save_if_due(at, nullptr, err); };
  limits.sample_round = [&](const count_samples& at) { saver.save_if_due(warm, &at, err); };
  limits.sample_stop = [&](const count_samples& at) { saver.save(warm, &at, err); };
  out << "Seed: " << rq.seed << '\n'
      << "Ladder: " << weights.size() << " weights from 1 down to " << weights.back()
      << " (where graphs of at most " << anchor_edges
      << " edges are common: their numbers are known exactly), spaced one standard deviation"
      << " of the edges apart; " << rq.chains
      << " chains of copies exchanging every " << w.swap_every << " iterations, on "
      << threads << " threads" << std::endl;
  if (c) {
    out << "Resuming from " << checkpoint << ": "
        << (warm.settled ? "sampling, " : "warm-up, ") << w.rounds << " rounds per chain"
        << std::endl;
    print_turns_note(out, checkpoint, w.turns_from, c->moves_unrecorded);
  }
  count_record r;
  r.version = OMBREL_VERSION;
  r.command = rq.command;
  r.resume = rq.resume;
  r.turns_from_round = w.turns_from;
  r.max_iterations = rq.max_iterations;
  r.max_seconds = rq.max_seconds;
  r.n = n;
  r.seed = rq.seed;
  r.chains = rq.chains;
  r.threads = threads;
  r.weights = weights;
  r.swap_every = w.swap_every;
  r.target_se = rq.target_se;
  r.method = "multistate reweighting over edges, jackknife over groups of rounds";
  r.anchor_edges = anchor_edges;
  r.anchor_graphs = anchor;
  // Kept before the warm-up can change the flag: it tells a phase settled in an earlier run from
  // one settled in this run.
  const bool resumed_sampling = warm.settled;
  if (!resumed_sampling) warm = warm_up_copies(w, limits, std::move(warm));
  r.warmed_up = warm.settled;
  r.warm_up_rounds = warm.rounds;
  r.warm_up_max_rhat = warm.max_rhat;
  r.warm_up_min_ess = warm.min_ess;
  r.tau_rounds = warm.tau_rounds;
  if (warm.settled) {
    out << "Warmed up after " << warm.rounds << " rounds: every copy's edges and arrows "
        << "agree across the chains (largest R-hat " << fixed(warm.max_rhat, 4)
        << ", smallest bulk ESS " << std::round(warm.min_ess) << " over the last "
        << warm.window << " rounds)" << std::endl;
    // A resumed sampling has its multiples from the checkpoint, and its saved rounds were walked
    // with them, so only a warm-up that settled in this run shares the rounds out.
    if (!resumed_sampling) share_rounds(w, warm.copy_tau);
    out << "Iterations a round while sampling, by copy from weight 1 down:";
    for (const std::int64_t m : w.multiples) out << ' ' << m * w.swap_every;
    out << std::endl;
    // Goes on from the blocks put back by a resume, or from an empty s in a new count.
    s = sample_copies(w, weights, known, warm, limits, std::move(s));
  } else {
    // Hands the reason the warm-up ended to the record's status below.
    s.stopped = warm.stopped;
  }
  // A stop while sampling saved where it stood, before the pilot's samples
  // joined the rest.
  if (!warm.settled) saver.save(warm, nullptr, err);
  r.status = s.reached ? "done" : s.stopped;
  r.sample_rounds = s.rounds;
  fill_exchanges(r, w);
  const count_estimate& e = s.estimate;
  // Whether there is an estimate to report: the copies settled, the reweighting found no problem,
  // and there are at least two groups, as the error comes from the differences between groups.
  const bool have = warm.settled && e.problem.empty() && e.groups >= 2;
  r.log_count = have ? e.sums.log_count : NAN;
  r.log_count_se = have ? e.log_count_se : NAN;
  const log_interval ci = count_interval(r.log_count, r.log_count_se, e.groups);
  r.log_count_low = have ? ci.low : NAN;
  r.log_count_high = have ? ci.high : NAN;
  r.error_groups = e.groups;
  r.first_edges = e.sums.first_edges;
  r.log_graphs = e.sums.log_graphs;
  r.log_graphs_se = e.log_graphs_se;
  // A copy's round is its multiple of the exchange interval: a multiple of 3 at an interval of 100
  // is 300 iterations.
  for (const std::int64_t m : w.multiples) r.round_iterations.push_back(m * w.swap_every);
  r.stepping_stone_log_count = NAN;
  r.stepping_stone_log_count_se = NAN;
  const std::vector<count_block> groups = error_groups(s, s.groups_per_chain);
  if (have) {
    // A second estimate from the same samples by another method, for comparison only: when it
    // fails its figures stay NaN and the main estimate stands.
    const count_estimate ss = estimate_count(weights, edge_groups(s), count_method::stepping_stone,
                                             known, count_threads(w));
    if (ss.problem.empty()) {
      r.stepping_stone_log_count = ss.sums.log_count;
      r.stepping_stone_log_count_se = ss.log_count_se;
    }
    double draws = 0, dags = 0, undirected = 0;
    for (const auto& g : groups) {
      draws += g.draws;
      dags += g.dag_models;
      undirected += g.undirected;
    }
    r.dag_models = share_of(log_essential_graphs(n), dags, draws,
                            effective_draws(groups, &count_block::dag_models, warm.tau_rounds),
                            r.log_count, r.log_count_se);
    // Each of the n * (n - 1) / 2 pairs has a line or not, so there are 2 to that power: for 4
    // nodes 2^6 = 64, here as its log, 4.159.
    r.undirected = share_of(0.5 * n * (n - 1) * std::log(2.0), undirected, draws,
                            effective_draws(groups, &count_block::undirected, warm.tau_rounds),
                            r.log_count, r.log_count_se);
  }
  r.seconds = saver.elapsed_before + seconds_since(limits.start);
  if (have) {
    // Turns natural logs into base 10 for scientific().
    const double to10 = 1.0 / std::log(10.0);
    out << "ln count = " << fixed(r.log_count, 4) << " +- " << fixed(r.log_count_se, 4)
        << " (standard error)\n"
        << "count = " << scientific(r.log_count * to10) << ", 95% interval "
        << scientific(ci.low * to10) << " to " << scientific(ci.high * to10) << '\n'
        << "How: " << s.rounds << " rounds of samples per chain after the warm-up"
        << (s.pilot_rounds > 0 ? " and a pilot of " + std::to_string(s.pilot_rounds) +
                                     " rounds that planned them"
                               : std::string())
        << ", every copy's"
        << " edges reweighted together (the exact numbers of classes with at most "
        << anchor_edges << " edges fix the scale); the error by the jackknife over " << e.groups
        << " groups of rounds, each a stretch of one chain"
        << " (the interval Student's t over them); stepping stone between neighbours gives "
        << fixed(r.stepping_stone_log_count, 4)
        << " +- " << fixed(r.stepping_stone_log_count_se, 4) << '\n';
    // The exact number of DAG models is shown only up to max_essential_graph_nodes, while that of
    // undirected graphs has a formula for every n.
    print_share(out, "DAG models", r.dag_models, n <= max_essential_graph_nodes);
    print_share(out, "Undirected graphs", r.undirected, true);
    const auto low = std::min_element(r.exchange_rates.begin(), r.exchange_rates.end());
    // A ladder of a single weight has no pairs and so no rate to show.
    if (low != r.exchange_rates.end()) {
      const auto i = static_cast<std::size_t>(low - r.exchange_rates.begin());
      out << "Exchanges: the fewest between weights " << weights[i] << " and " << weights[i + 1]
          << ", " << fixed(100 * *low, 1) << "% of proposals\n";
    }
  }
  if (!s.reached) {
    out << "Not done (" << r.status << ")"
        << (warm.settled ? "" : ": the copies had not warmed up, no estimate") << '\n';
    if (warm.settled && !have) out << "No estimate: " << e.problem << '\n';
    if (have) out << "The standard error did not reach the target " << rq.target_se << '\n';
  }
  out << "Time: " << fixed(r.seconds, 1) << " s" << std::endl;
  int status = exit_status(s.reached);
  // A failed checkpoint turns only a success into 1; the status of a signal or a limit is kept.
  if (saver.failed && status == 0) status = 1;
  // Both files are written for a count that stopped short too, and the record is tried even when
  // the histograms failed.
  for (const auto& [name, text] : {std::pair{hist, histograms_text(s, weights)},
                                   std::pair{record, count_record_text(r)}}) {
    if (const file_result f = write_whole_file(name, text); !f.ok()) {
      err << file_problem(f, name) << std::endl;
      status = 1;
    } else if (name == record) {
      out << "Record: " << record << std::endl;
    }
  }
  if (s.reached && status == 0) {
    // Done: nothing is left to resume.
    std::remove(checkpoint.c_str());
  } else if (!saver.failed) {
    // Reached when the target was not met or a last file failed, with the checkpoint still in
    // place. The command is left out once a checkpoint write has failed, as what is on disk may
    // then be old or absent.
    err << "ombrel: to go on (with a higher limit where one stopped it), run in the same folder:\n"
        << rq.resume_command << std::endl;
  }
  return status;
}
