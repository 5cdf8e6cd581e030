// The warm-up's rounds. A chain that reaches the end of a round does not
// wait there for the slowest one and for the verdict on the round: it sets
// aside where it stands (its draws and its walk's checkpoint text) and walks
// on into the next round. When the verdict settles, every chain goes back to
// what it set aside, so that the samples begin where a run whose chains
// waited at every round's end begins them; a chain never walks more than
// one round past the round under judgment, so one position set aside each
// is enough. A checkpoint holds only positions such a run reaches: a chain
// past the round under judgment is written as it stood at that round's end.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "run/independent/independent_run.h"
#include "measures/measures.h"

struct independent_run::warm_rounds {
  // A chain's place among the rounds.
  struct place {
    std::int64_t round = 0;  // the round its walk is in, or at whose end it stands
    bool at_end = false;
    bool walking = false;       // a thread has it
    halt stopped = halt::none;  // what stopped its walk since the threads began
    // Once past the round under judgment: where it stood at that round's
    // end, its walk's text with it.
    independent_chain_progress end;
  };

  explicit warm_rounds(std::size_t chains) : places(chains), yield(chains) {}

  std::mutex m;
  std::condition_variable cv;
  std::vector<place> places;
  // Chain k's walk gives its thread up at its next block, to the verdict.
  std::vector<std::atomic<bool>> yield;
  std::int64_t pending = 0;  // the round whose verdict comes next
  round_plan plan;           // that round's
  bool judging = false;
  bool settled = false;
  bool broken = false;         // a thread failed (out of memory): all leave
  halt leaving = halt::none;   // a pause, a time limit or a signal: all leave
  std::size_t walking = 0;     // chains walking now
  std::size_t idle = 0;        // threads waiting for a turn
  std::size_t workers = 1;     // threads taking turns
  bool wanted = false;         // the verdict waits for the thread a chain gives up
  window_verdict verdict;      // the last one judged

  // Every chain has set aside where it stood at the end of the pending
  // round, and no one judges it yet.
  bool verdict_ready() const {
    if (judging) return false;
    return std::all_of(places.begin(), places.end(),
                       [&](const place& p) { return p.round == pending + 1; });
  }

  // A chain to walk: in the pending round (those first, as its verdict
  // waits for them), or in the next one short of its end.
  bool walkable(const place& p) const {
    if (p.walking || p.stopped != halt::none) return false;
    return p.round == pending || (p.round == pending + 1 && !p.at_end);
  }

  std::optional<std::size_t> next_chain() const {
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < places.size(); ++k) {
      if (walkable(places[k]) && (!best || places[k].round < places[*best].round)) best = k;
    }
    return best;
  }

  // A thread for the ready verdict while this one walks a chain: one
  // waiting, or that of the chain furthest ahead, which gives it up at its
  // next block. False when there is none.
  bool find_thread(const std::vector<chain_state>& chains) {
    if (idle > 0) return true;
    std::optional<std::size_t> ahead;
    std::int64_t most = -1;
    for (std::size_t k = 0; k < places.size(); ++k) {
      const std::int64_t its = chains[k].meter->iterations.load(std::memory_order_relaxed);
      if (places[k].walking && its > most) {
        ahead = k;
        most = its;
      }
    }
    if (!ahead) return false;
    yield[*ahead] = true;
    wanted = true;
    return true;
  }
};

halt independent_run::advance_round(chain_state& c, const round_plan& r,
                                    const std::atomic<bool>* yield) {
  while (static_cast<std::int64_t>(c.at.draws.size()) < r.end) {
    if (const halt h = walk_for(c, r.gap - c.at.into, lim_, yield); h != halt::none) return h;
    c.at.draws.push_back(row_of(measure(c.walker->graph())));
    c.at.into = 0;
  }
  return halt::none;
}

// One thread's turns: the verdict when it is ready, else a chain's walk,
// until the warm-up settles, a pause or a stop comes, or nothing is left
// that can move.
void independent_run::take_turns(warm_rounds& w) {
  std::unique_lock<std::mutex> lock(w.m);
  try {
    for (;;) {
      if (w.settled || w.broken || w.leaving != halt::none) return;
      // The verdict goes first, but not on the thread of a chain that may
      // walk: the slowest chain of the round is the last to get there, and
      // the others would wait for it twice.
      const std::optional<std::size_t> k = w.next_chain();
      if (w.verdict_ready() && (!k || w.wanted || !w.find_thread(chains_))) {
        w.wanted = false;
        judge_round(w, lock);
      } else if (k) {
        // A waiting thread takes the verdict.
        if (w.verdict_ready()) w.cv.notify_all();
        walk_turn(w, *k, lock);
      } else if (w.walking == 0 && !w.judging) {
        return;  // every chain stopped by the iteration limit
      } else {
        ++w.idle;
        w.cv.wait(lock);
        --w.idle;
        continue;
      }
      w.cv.notify_all();
    }
  } catch (...) {
    if (!lock.owns_lock()) lock.lock();
    w.broken = true;
    lim_.cut = true;
    w.cv.notify_all();
    throw;
  }
}

// Chain k's turn, taken with `lock` held and given back with it held: at
// the end of the pending round it sets aside where it stands and steps into
// the next; else it walks to its round's end or until it is stopped.
void independent_run::walk_turn(warm_rounds& w, std::size_t k,
                                std::unique_lock<std::mutex>& lock) {
  warm_rounds::place& p = w.places[k];
  chain_state& c = chains_[k];
  p.walking = true;
  ++w.walking;
  const bool step = p.at_end;  // only in the pending round: past it a chain waits
  const round_plan r = p.round == w.pending ? w.plan : next_round(w.plan);
  lock.unlock();
  halt h = halt::none;
  if (step) {
    p.end = c.at;
    p.end.walk = c.walker->checkpoint_text();
    if (thins(r)) thin(c.at.draws);
  } else {
    h = advance_round(c, r, &w.yield[k]);
  }
  lock.lock();
  p.walking = false;
  --w.walking;
  // A chain that gave its thread to the verdict goes on later from where
  // it stands.
  if (w.yield[k].exchange(false) && h == halt::pause && !lim_.pause_due()) return;
  if (step) {
    ++p.round;
    p.at_end = false;
  } else if (h == halt::none) {
    p.at_end = true;
  } else {
    p.stopped = h;
    // The iteration limit stops only this chain, and past the pending
    // round only if its verdict does not settle: the others go on.
    if (h != halt::iterations) {
      w.leaving = std::max(w.leaving, h);
      lim_.cut = true;
    }
  }
}

// The verdict on the pending round, from the draws each chain set aside at
// its end, on the threads no chain walks on; then the next round is the
// pending one, or the warm-up has settled. As at every round's end, a
// checkpoint when a second has passed since the last.
void independent_run::judge_round(warm_rounds& w, std::unique_lock<std::mutex>& lock) {
  w.judging = true;
  std::size_t ready = 0;
  for (const warm_rounds::place& p : w.places) ready += w.walkable(p) ? 1 : 0;
  // The chains ready to walk take the waiting threads first.
  const std::size_t busy = (w.walking + std::min(ready, w.idle)) * copy_threads_;
  const unsigned threads = busy < threads_ ? threads_ - static_cast<unsigned>(busy) : 1;
  const round_plan ended = w.plan;
  lock.unlock();
  const round_plan next = next_round(ended);
  std::vector<independent_chain_progress> at;
  at.reserve(w.places.size());
  chain_rows rows;
  for (const warm_rounds::place& p : w.places) {
    at.push_back(p.end);
    if (thins(ended)) thin(at.back().draws);
    rows.push_back(&at.back().draws);
  }
  record_.warm_up_iterations = at[0].done;
  window_verdict v = judge_draws(rows, next.gap, threads, record_);
  meter_verdict(meter_, v);
  if (!v.settled && steady::now() - last_checkpoint_ >= sample_checkpoint_gap) {
    independent_progress round_end = progress_;
    round_end.gap = next.gap;
    round_end.round_end = 0;
    save(round_end, std::move(at));
  }
  lock.lock();
  w.judging = false;
  if (v.settled) {
    w.settled = true;
    w.verdict = std::move(v);
    lim_.cut = true;
  } else {
    ++w.pending;
    w.plan = next;
  }
}

// Every chain back where it stood at the end of the round that settled.
void independent_run::back_to_round_end(warm_rounds& w) {
  const bool thinned = thins(w.plan);
  for_each_on_threads(chains_.size(), threads_, [&](std::size_t k) {
    independent_chain_progress& end = w.places[k].end;
    chain_state& c = chains_[k];
    std::string error;
    c.walker = resumed_independent_chain(resolved_, static_cast<std::uint32_t>(k), copy_threads_,
                                         end.walk, end.done, error);
    if (!c.walker) {
      throw std::logic_error("chain " + std::to_string(k) +
                             "'s walk at the warm-up's end does not read back: " + error);
    }
    end.walk.clear();
    if (thinned) thin(end.draws);
    c.at = std::move(end);
    c.meter->iterations.store(c.at.done, std::memory_order_relaxed);
  });
  progress_.gap = next_round(w.plan).gap;
  progress_.round_end = 0;
}

// The warm-up: rounds of draws until a window of them settles (or a limit
// or a stop comes first).
halt independent_run::warm_up(window_verdict& verdict) {
  warm_rounds w(chains_.size());
  const auto held = static_cast<std::int64_t>(chains_[0].at.draws.size());
  w.plan = progress_.round_end != 0 ? round_plan{progress_.round_end, progress_.gap}
                                    : first_round(held, progress_.gap);
  w.workers = share_threads(rq_.threads, rq_.chains).chains;
  for (;;) {
    lim_.cut = false;
    w.leaving = halt::none;
    for (std::size_t k = 0; k < chains_.size(); ++k) {
      w.places[k].stopped = halt::none;
      w.yield[k] = false;
    }
    w.wanted = false;
    for_each_on_threads(w.workers, static_cast<unsigned>(w.workers),
                        [&](std::size_t) { take_turns(w); });
    lim_.cut = false;
    if (w.settled) {
      back_to_round_end(w);
      verdict = std::move(w.verdict);
      return halt::none;
    }
    // Without a pause, a time limit or a signal, the threads left when the
    // iteration limit had stopped every chain.
    halt h = w.leaving;
    if (h == halt::none) {
      for (const warm_rounds::place& p : w.places) h = std::max(h, p.stopped);
    }
    if (h == halt::none) throw std::logic_error("the warm-up's rounds stopped unstopped");
    // Where each chain stands as a run whose chains wait at each round's
    // end would have it: a chain past the pending round at its end.
    progress_.round_end = w.plan.end;
    progress_.gap = w.plan.gap;
    std::vector<independent_chain_progress> at;
    for (std::size_t k = 0; k < chains_.size(); ++k) {
      if (w.places[k].round > w.pending) {
        at.push_back(w.places[k].end);
      } else {
        at.push_back(chains_[k].at);
        at.back().walk = chains_[k].walker->checkpoint_text();
      }
    }
    if (h != halt::pause) {
      for (const independent_chain_progress& c : at) {
        record_.warm_up_iterations = std::max(record_.warm_up_iterations, c.done);
      }
    }
    save(progress_, std::move(at));
    lim_.checkpoint_due = last_checkpoint_ + paused_checkpoint_interval;
    if (h != halt::pause) return h;
  }
}
