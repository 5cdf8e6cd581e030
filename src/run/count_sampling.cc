#include "run/count_sampling.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "diagnostics/warm_up.h"
#include "measures/measures.h"
#include "run/services/stop.h"
#include "sampler/parallel.h"

namespace {

// The warm-up is judged first after this many rounds, then at every
// doubling, on its last half.
constexpr std::int64_t first_verdict = 64;
// Every copy's edges and arrows: R-hat at most 1.01 and a bulk ESS of at
// least this over the window. The copies are many (a hundred on 100 nodes)
// and each is one of the figures the count rests on.
constexpr double warm_up_ess = 400;
// The estimate is made again every this many blocks.
constexpr std::size_t check_every = 8;
// A chain keeps at most this many blocks: two neighbours merge beyond.
constexpr std::size_t max_blocks = 64;

bool out_of_time(const count_limits& limits) {
  return limits.max_seconds > 0 && seconds_since(limits.start) >= limits.max_seconds;
}

std::string stop_reason(const count_limits& limits, const count_walks& w) {
  if (const int s = stop_signal(); s != 0) {
    return s == 2 ? "stopped by SIGINT" : s == 15 ? "stopped by SIGTERM" : "stopped";
  }
  if (out_of_time(limits)) return "time limit";
  if (limits.max_rounds > 0 && w.rounds >= limits.max_rounds) return "iteration limit";
  return {};
}

window_verdict judge(const std::vector<std::vector<std::vector<std::int64_t>>>& series,
                     std::int64_t from) {
  // series[q][k]: quantity q of chain k, one draw a round.
  std::vector<chain_draws> window;
  window.reserve(series.size());
  for (const auto& q : series) {
    chain_draws chains;
    for (const auto& k : q) chains.emplace_back(k.begin() + from, k.end());
    window.push_back(std::move(chains));
  }
  return judge_window(window, {.rhat_limit = 1.01, .min_ess = warm_up_ess, .min_draws = 50},
                      lend_threads(0));
}

// The graph at weight 1 once a round: the shares of DAG models and of
// undirected graphs among its samples.
void record(count_block& b, const count_walks& w, std::size_t k) {
  const auto& set = w.chains[k];
  const graph_measures m = measure(set.engines[0]->graph);
  b.draws += 1;
  b.dag_models += m.dag_model ? 1 : 0;
  b.undirected += m.undirected ? 1 : 0;
}

void add_block(count_block& into, const count_block& b) {
  add_into(into.edges, b.edges);
  into.draws += b.draws;
  into.dag_models += b.dag_models;
  into.undirected += b.undirected;
}

// Pairs of neighbours become one block; an odd last one stays as it is.
void merge_neighbours(std::vector<count_block>& blocks) {
  std::vector<count_block> merged;
  for (std::size_t i = 0; i < blocks.size(); i += 2) {
    merged.push_back(blocks[i]);
    if (i + 1 < blocks.size()) add_block(merged.back(), blocks[i + 1]);
  }
  blocks = std::move(merged);
}

void progress_line(const count_limits& limits, const count_samples& s, const char* what) {
  if (!limits.progress) return;
  std::ostringstream line;
  line << what << ": " << s.rounds << " rounds, ln count " << s.estimate.sums.log_count
       << " +- " << s.estimate.log_count_se << ", " << seconds_since(limits.start) << " s";
  if (s.planned_rounds > 0) line << " (planned " << s.planned_rounds << " rounds)";
  limits.progress(line.str());
}

}  // namespace

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<count_block> error_groups(const count_samples& s, std::size_t per_chain) {
  std::vector<count_block> groups;
  for (const auto& chain : s.blocks) {
    const std::size_t g = std::min(per_chain, chain.size());
    for (std::size_t i = 0; i < g; ++i) {
      count_block group;
      for (std::size_t b = i * chain.size() / g; b < (i + 1) * chain.size() / g; ++b) {
        add_block(group, chain[b]);
      }
      groups.push_back(std::move(group));
    }
  }
  return groups;
}

std::vector<ladder_histograms> edge_groups(const count_samples& s) {
  std::vector<count_block> blocks = error_groups(s, s.groups_per_chain);
  std::vector<ladder_histograms> groups;
  groups.reserve(blocks.size());
  for (auto& g : blocks) groups.push_back(std::move(g.edges));
  return groups;
}

count_warm_up warm_up_copies(count_walks& w, const count_limits& limits, count_warm_up from) {
  count_warm_up out = std::move(from);
  const std::size_t chains = w.chains.size();
  const std::size_t copies = w.chains.front().copies();
  auto& series = out.series;
  if (series.empty()) {
    series.assign(2 * copies, std::vector<std::vector<std::int64_t>>(chains));
    out.next_verdict = first_verdict;
  }
  for (;;) {
    if (limits.warm_up_round) limits.warm_up_round(out);
    if (out.stopped = stop_reason(limits, w); !out.stopped.empty()) return out;
    walk_round(w);
    ++out.rounds;
    for (std::size_t k = 0; k < chains; ++k) {
      for (std::size_t c = 0; c < copies; ++c) {
        series[2 * c][k].push_back(copy_edges(w, k, c));
        series[2 * c + 1][k].push_back(copy_arrows(w, k, c));
      }
    }
    if (out.rounds < out.next_verdict) continue;
    out.next_verdict *= 2;
    const std::int64_t from = out.rounds / 2;
    const window_verdict v = judge(series, from);
    out.window = out.rounds - from;
    out.max_rhat = 0;
    out.min_ess = INFINITY;
    for (const auto& q : v.quantities) {
      if (q.constant) continue;
      out.max_rhat = std::max(out.max_rhat, q.c.rhat);
      out.min_ess = std::min(out.min_ess, q.c.ess_bulk);
    }
    out.tau_rounds = v.tau;
    out.copy_tau.assign(copies, 1.0);
    for (std::size_t c = 0; c < copies; ++c) {
      out.copy_tau[c] = std::max(v.quantities[2 * c].tau, v.quantities[2 * c + 1].tau);
    }
    if (limits.progress) {
      std::ostringstream line;
      line << "warm-up: " << out.rounds << " rounds, largest R-hat " << out.max_rhat
           << ", smallest ESS " << out.min_ess << ", " << seconds_since(limits.start) << " s";
      limits.progress(line.str());
    }
    if (v.settled) {
      out.settled = true;
      out.series.clear();
      return out;
    }
  }
}

std::size_t groups_for(std::int64_t rounds, double tau) {
  const double fit = static_cast<double>(rounds) / (group_taus * std::max(1.0, tau));
  if (!(fit >= static_cast<double>(min_groups_per_chain))) return min_groups_per_chain;
  return std::min(max_groups_per_chain, static_cast<std::size_t>(fit));
}

std::int64_t planned_rounds(std::int64_t rounds, double se, double target, std::size_t groups) {
  const double dof = std::max(1.0, static_cast<double>(groups) - 1);
  const double bound = se / target * (1 + 1.645 / std::sqrt(2 * dof));
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(rounds) * bound * bound));
}

count_samples sample_copies(count_walks& w, const std::vector<double>& weights,
                            const std::vector<double>& known_log_graphs,
                            const count_warm_up& warm, const count_limits& limits,
                            count_samples from) {
  count_samples s = std::move(from);
  const std::size_t chains = w.chains.size();
  const double tau = std::isfinite(warm.tau_rounds) ? std::max(1.0, warm.tau_rounds) : 1.0;
  if (s.blocks.empty()) {
    s.blocks.resize(chains);
    s.block_rounds = std::max<std::int64_t>(8, static_cast<std::int64_t>(std::ceil(tau)));
  }
  const auto min_rounds = static_cast<std::int64_t>(
      std::ceil(group_taus * tau * static_cast<double>(min_groups_per_chain)));
  std::int64_t& in_block = s.in_block;
  for (;;) {
    if (limits.sample_round) limits.sample_round(s);
    if (s.stopped = stop_reason(limits, w); !s.stopped.empty()) break;
    if (in_block == 0) {
      for (auto& chain : s.blocks) {
        chain.emplace_back();
        chain.back().edges.resize(weights.size());
      }
    }
    std::vector<ladder_histograms*> into;
    for (auto& chain : s.blocks) into.push_back(&chain.back().edges);
    walk_round(w, into);
    for (std::size_t k = 0; k < chains; ++k) record(s.blocks[k].back(), w, k);
    ++s.rounds;
    if (++in_block < s.block_rounds) continue;
    in_block = 0;
    const std::size_t blocks = s.blocks.front().size();
    const bool in_pilot = s.planned_rounds == 0;
    const bool planned_end = !in_pilot && s.rounds >= s.planned_rounds;
    const bool check = blocks % check_every == 0 && s.rounds >= min_rounds;
    if (planned_end || check) {
      s.groups_per_chain = groups_for(s.rounds, tau);
      s.estimate = estimate_count(weights, edge_groups(s), count_method::multistate,
                                  known_log_graphs, count_threads(w));
      const bool have = s.estimate.problem.empty();
      s.reached = planned_end && have && s.estimate.log_count_se <= limits.target_se;
      const std::int64_t asked =
          have ? planned_rounds(s.rounds, s.estimate.log_count_se, limits.target_se,
                                s.estimate.groups)
               : 0;
      if (in_pilot && have) {
        // The pilot ends: its samples join the warm-up and the samples
        // begin again, for as long as its error asks.
        s.planned_rounds = std::max(min_rounds, asked);
        progress_line(limits, s, "pilot");
        s.pilot_rounds = s.rounds;
        s.rounds = 0;
        s.pilot = std::move(s.blocks);
        s.blocks.assign(chains, {});
        continue;
      }
      if (planned_end && !s.reached) {
        // Short of the target at the planned end: planned again from
        // everything since the pilot, at least a block more.
        s.planned_rounds = std::max(s.rounds + s.block_rounds, have ? asked : 2 * s.rounds);
      }
      progress_line(limits, s, in_pilot ? "pilot" : "samples");
      if (s.reached) return s;
    }
    if (blocks >= max_blocks) {
      for (auto& chain : s.blocks) merge_neighbours(chain);
      for (auto& chain : s.pilot) merge_neighbours(chain);
      s.block_rounds *= 2;
    }
  }
  // A limit came first. Where it stands, the pilot apart, is what a resumed
  // count goes on from; then the estimate of whatever was sampled, the
  // pilot's samples too (a limit does not depend on the error), whole
  // blocks or not.
  if (limits.sample_stop) limits.sample_stop(s);
  if (s.pilot_rounds > 0) {
    for (std::size_t k = 0; k < chains; ++k) {
      s.pilot[k].insert(s.pilot[k].end(), std::make_move_iterator(s.blocks[k].begin()),
                        std::make_move_iterator(s.blocks[k].end()));
    }
    s.blocks = std::move(s.pilot);
    s.pilot.clear();
    s.rounds += s.pilot_rounds;
    s.pilot_rounds = 0;
  }
  s.groups_per_chain = groups_for(s.rounds, tau);
  const std::vector<ladder_histograms> groups = edge_groups(s);
  if (!groups.empty()) {
    s.estimate = estimate_count(weights, groups, count_method::multistate, known_log_graphs,
                                count_threads(w));
  }
  return s;
}
