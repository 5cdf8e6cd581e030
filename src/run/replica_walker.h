// The walker of a chain of replica exchange: its copies walk on a few
// threads between rounds of exchanges, which fall every --swap-every
// iterations across sample boundaries; the weight-1 copy is the one
// sampled. At the end it writes the exchange file and warns of pairs of
// copies that hardly ever exchanged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/exchange_file.h"
#include "formats/files.h"
#include "formats/replica_checkpoint.h"
#include "graph/packed_graph.h"
#include "job/sampling_job.h"
#include "cli/console/chain_reports.h"
#include "run/chain_runner.h"
#include "run/plain_walker.h"
#include "sampler/tempering/copy_pool.h"
#include "sampler/tempering/replica_set.h"

// Below this share of accepted exchanges a pair of copies is warned of.
inline constexpr double low_exchange_rate = 0.05;

template <walk_engine Engine>
class replica_walker {
 public:
  // The copies `set` of chain `chain` (its number in the files) of `job`,
  // `iterations` in and `since_round` after their last round of exchanges,
  // walked on up to `threads` threads; the exchange file is `exchange_file`.
  replica_walker(replica_set<Engine>& set, const sampling_job& job,
                 std::optional<std::uint32_t> chain, std::int64_t iterations,
                 std::int64_t since_round, unsigned threads, const std::string& exchange_file)
      : set_(set),
        job_(job),
        chain_(chain),
        iterations_(iterations),
        since_round_(since_round),
        pool_(std::min<unsigned>(threads, static_cast<unsigned>(set.copies()))),
        exchange_file_(exchange_file) {}

  std::int64_t walk(std::int64_t most) {
    const std::int64_t swap_every = job_.replicas.swap_every;
    const std::int64_t block = std::min(most, swap_every - since_round_);
    walk_copies(set_, block, [this](std::size_t count, auto&& f) {
      if (pool_.threads() == 1) {
        for (std::size_t c = 0; c < count; ++c) f(c);
      } else {
        pool_.run(count, std::function<void(std::size_t)>(f));
      }
    });
    since_round_ += block;
    iterations_ += block;
    if (since_round_ == swap_every) {
      exchange_round(set_);
      since_round_ = 0;
    }
    return block;
  }

  std::int64_t iterations() const { return iterations_; }
  const bit_graph& graph() const { return graph_of(*set_.engines[0]); }
  std::int64_t accepted() const { return set_.state.accepted[0]; }

  std::string checkpoint_text(const walk_position& at) const {
    std::vector<const bit_graph*> graphs;
    graphs.reserve(set_.copies());
    for (const auto& e : set_.engines) graphs.push_back(&graph_of(*e));
    return replica_checkpoint_text(job_, chain_, replica_position{at, since_round_}, set_.state,
                                   graphs);
  }

  // Written at the end only: a resumed chain has its counts from the checkpoint.
  bool finish(chain_reports& reports) {
    const replica_state& st = set_.state;
    const file_result written =
        write_whole_file(exchange_file_, exchange_text(set_.weights, st.tried, st.swapped));
    reports.failure(written, exchange_file_);
    for (std::size_t i = 0; i + 1 < set_.copies(); ++i) {
      if (st.tried[i] == 0) continue;
      const double rate = static_cast<double>(st.swapped[i]) / static_cast<double>(st.tried[i]);
      if (rate >= low_exchange_rate) continue;
      std::ostringstream warn;
      warn << "ombrel: warning: " << (chain_ ? "chain " + std::to_string(*chain_) + ": " : "")
           << "copies at weights " << fixed_decimal(set_.weights[i]) << " and "
           << fixed_decimal(set_.weights[i + 1]) << " exchanged in " << 100.0 * rate << "% of "
           << st.tried[i]
           << " proposals: the graphs hardly pass there; use more copies (--replicas) "
              "or a closer --ladder";
      reports.message(warn.str());
    }
    return written.ok();
  }

 private:
  replica_set<Engine>& set_;
  const sampling_job& job_;
  std::optional<std::uint32_t> chain_;
  std::int64_t iterations_;
  std::int64_t since_round_;
  copy_pool pool_;
  std::string exchange_file_;
};
