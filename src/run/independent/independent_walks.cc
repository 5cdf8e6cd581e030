/*
 * Walks chains in blocks that a limit, a stop or a pause can cut short, and turns the warm-up's
 * draws into a verdict and the figures of the record. first_round and next_round plan in counts of
 * draws per chain, while thin shortens the draws themselves, so a thinning round needs both or the
 * plan and the rows disagree. judge_draws regroups the rows by measure, has them judged, and
 * multiplies by the gap to give the record its figures in iterations.
 */
#include "run/independent/independent_walks.h"

#include <cmath>

#include "run/chain_runner.h"
#include "sampler/parallel.h"

halt walk_for(chain_state& c, std::int64_t its, const limits& lim,
              const std::atomic<bool>* yield) {
  while (its > 0) {
    // Limits are looked at before pauses, so a chain that meets both reports the weightier halt.
    // When the last block brings its to zero, none is returned even if that block just reached a
    // limit; the next call that has work to do finds it.
    if (const halt h = lim.reached(c.at.done); h != halt::none) return h;
    if (lim.pause_due() || (yield != nullptr && yield->load(std::memory_order_relaxed))) {
      return halt::pause;
    }
    std::int64_t block = std::min(its, block_iterations);
    // The difference is above zero, since reached() would have returned otherwise. With a limit of
    // 10000, 9900 done and 500 asked, the block is at most 100.
    if (lim.max_iterations > 0) block = std::min(block, lim.max_iterations - c.at.done);
    c.walker->walk(block);
    c.at.done = c.walker->iterations();
    c.at.into += block;
    its -= block;
    if (c.meter != nullptr) {
      // One writer per chain: the progress line only reads.
      c.meter->publish(c.at.written, c.at.done,
                       c.meter->walked.load(std::memory_order_relaxed) + block,
                       c.walker->accepted());
    }
  }
  return halt::none;
}

measure_row row_of(const graph_measures& m) {
  const auto v = measure_values(m);
  measure_row row{};
  for (std::size_t q = 0; q < row.size(); ++q) row[q] = static_cast<std::int64_t>(v[q]);
  return row;
}

namespace {

std::vector<chain_draws> rows_window(const chain_rows& chains, std::size_t from) {
  std::vector<chain_draws> window(measure_count, chain_draws(chains.size()));
  for (std::size_t k = 0; k < chains.size(); ++k) {
    const std::vector<measure_row>& rows = *chains[k];
    for (std::size_t d = from; d < rows.size(); ++d) {
      for (std::size_t q = 0; q < measure_count; ++q) {
        window[q][k].push_back(static_cast<double>(rows[d][q]));
      }
    }
  }
  return window;
}

}  // namespace

std::vector<chain_draws> window_of(const std::vector<chain_state>& chains, std::size_t from,
                                   bool kept) {
  chain_rows rows;
  for (const chain_state& c : chains) rows.push_back(kept ? &c.at.kept : &c.at.draws);
  return rows_window(rows, from);
}

chain_rows warm_draws(const std::vector<chain_state>& chains) {
  chain_rows rows;
  for (const chain_state& c : chains) rows.push_back(&c.at.draws);
  return rows;
}

round_plan first_round(std::int64_t held, std::int64_t gap) {
  return {held + std::max(round_draws, held / 8), gap};
}

void thin(std::vector<measure_row>& draws) {
  // Keeps the second draw of each pair: draws 0 to 4 become 1 and 3, the odd one at the end
  // dropped. Each source lies ahead of its target, so copying in place loses nothing.
  for (std::size_t i = 0; 2 * i + 1 < draws.size(); ++i) draws[i] = draws[2 * i + 1];
  draws.resize(draws.size() / 2);
}

round_plan next_round(const round_plan& r) {
  // A round ending at 2000 draws 10 apart leaves 1000 draws 20 apart once thinned, and the next
  // ends at 1000 + 125 = 1125.
  return thins(r) ? first_round(r.end / 2, r.gap * 2) : first_round(r.end, r.gap);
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

std::vector<quantity_lags> lags_of(const warm_up_verdict& w, std::size_t held, double gap) {
  std::vector<quantity_lags> out;
  for (std::size_t q = 0; q < w.readings.size(); ++q) {
    quantity_lags x{measure_names.at(q), {}};
    for (std::size_t cut = 0; cut < window_cuts.size(); ++cut) {
      const lag_reading& r = w.readings[q].at(cut);
      x.windows.push_back({static_cast<std::int64_t>(held - held / window_cuts.at(cut)) *
                               static_cast<std::int64_t>(gap),
                           r.measure * gap, r.low * gap, r.high * gap, r.two_states * gap});
    }
    out.push_back(std::move(x));
  }
  return out;
}

window_verdict judge_draws(const chain_rows& draws, std::int64_t gap, unsigned threads,
                           independent_record& record) {
  const warm_up_verdict w =
      judge_warm_up(rows_window(draws, 0), window_rule{}, lend_threads(threads));
  // The first chain's count stands for all of them, so there must be at least one chain and each
  // must hold equally many draws.
  const std::size_t held = draws[0]->size();
  record.window_iterations = static_cast<std::int64_t>(held - w.from) * gap;
  record.record_interval = gap;
  record.warm_up = summaries(w.verdict, static_cast<double>(gap));
  record.lags = lags_of(w, held, static_cast<double>(gap));
  return w.verdict;
}
