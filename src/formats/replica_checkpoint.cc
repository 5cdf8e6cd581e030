/*
 * Writes the state of a replica exchange chain as lines of text and reads it back, checking values
 * against the job and against the values read before them. The layout is kept in two places: the
 * order of the writes in replica_checkpoint_text and the line numbers the readers use, which must
 * change together. Reading starts with the fixed lines up to 19; after them come the pairs, the
 * copies and the walkers, for which a running line number is passed from one reader to the next.
 * The first failure ends the reading with its message in the result's error, and the other fields
 * may then be partly filled.
 */
#include "formats/replica_checkpoint.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "formats/checkpoint_lines.h"
#include "formats/number_text.h"

using namespace checkpoint_lines;

namespace {

std::string ladder_text(const std::vector<double>& weights) {
  std::string text;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    if (k > 0) text += ',';
    text += shortest(weights[k]);
  }
  return text;
}

constexpr std::size_t first_pair_line = 20;

// "between copies i and i + 1", for the counts of pair i.
std::string pair_text(std::string_view what, std::size_t i) {
  std::string text(what);
  text += " between copies ";
  text += std::to_string(i);
  text += " and ";
  text += std::to_string(i + 1);
  return text;
}

std::string copy_text(std::string_view what, std::size_t c) {
  std::string text(what);
  text += " of copy ";
  text += std::to_string(c);
  return text;
}

// Indexed by the value of a ladder_end when writing and searched to get that value back when
// reading, so the order must stay that of ladder_end's values.
constexpr std::string_view end_words[] = {"none", "top", "bottom"};

std::string_view end_word(ladder_end e) { return end_words[static_cast<std::size_t>(e)]; }

// Line `number`: the walker slot `slot` holds and the end it last stood at,
// "<walker> <none|top|bottom>", a walker of the ladder not yet seen in the
// slots above and an end the slot can hold: the top slot's walker stands
// at the top, and the bottom slot's has turned back.
bool read_walker(const line_source& lines, std::size_t number, std::size_t slot,
                 std::vector<bool>& seen, walker_labels& labels, std::string& error) {
  std::string_view line;
  if (!lines.get(number, line, error)) return false;
  const std::size_t copies = seen.size();
  // The split is at the first blank: "3 top" gives walker 3 and the word "top", while "3 top x"
  // gives the word "top x", which matches no end and is refused.
  const std::size_t blank = line.find(' ');
  std::int64_t walker = 0;
  const std::string_view word = blank == std::string_view::npos ? "" : line.substr(blank + 1);
  const auto end = std::find(std::begin(end_words), std::end(end_words), word);
  // The range check must come before the walker is used, since it indexes seen below.
  if (blank == std::string_view::npos ||
      !parse_integer(line.substr(0, blank), 0, static_cast<std::int64_t>(copies) - 1, walker) ||
      end == std::end(end_words)) {
    error = at_line(number, copy_text("walker", slot) + ": expected a walker from 0 to " +
                                std::to_string(copies - 1) + " and none, top or bottom, found " +
                                quoted(line));
    return false;
  }
  const auto e = static_cast<ladder_end>(end - std::begin(end_words));
  // With one line for each copy, every walker in range and none held twice, the walkers are a
  // permutation of the slots, so a missing walker needs no check of its own.
  if (seen[static_cast<std::size_t>(walker)]) {
    error = at_line(number, copy_text("walker", slot) + ": walker " + std::to_string(walker) +
                                " is held by another copy too");
    return false;
  }
  if (slot == 0 && e != ladder_end::top) {
    error = at_line(number, copy_text("walker", slot) +
                                ": the weight-1 copy's walker stands at the top, found " +
                                quoted(line));
    return false;
  }
  // Only top is refused in the last slot; both none and bottom pass.
  if (slot + 1 == copies && e == ladder_end::top) {
    error =
        at_line(number, copy_text("walker", slot) +
                            ": the lowest copy's walker has turned back, found " + quoted(line));
    return false;
  }
  seen[static_cast<std::size_t>(walker)] = true;
  labels.walker[slot] = static_cast<std::uint32_t>(walker);
  labels.last_end[slot] = e;
  return true;
}

}  // namespace

// Everything is indexed by slot: state must hold an accepted count, a stream, a walker and an end
// for each entry of graphs, and one pair fewer in tried and swapped. The ladder must have as many
// weights as there are graphs, since the reader takes the number of copies from the job.
std::string replica_checkpoint_text(const sampling_job& job, std::optional<std::uint32_t> chain,
                                    const replica_position& at, const replica_state& state,
                                    std::span<const bit_graph* const> graphs) {
  std::string text;
  const auto line = line_writer(text);
  line(replica_checkpoint_format);
  // Added without line(), as the arguments are several lines already; the same holds for each
  // graph below.
  text += run_arguments_text(job, chain);
  line(ladder_text(job.replicas.weights));
  line(std::to_string(job.replicas.swap_every));
  line(std::to_string(at.next_sample));
  line(std::to_string(at.done));
  line(std::to_string(at.since_round));
  line(state.odd_round ? "1" : "0");
  line(shortest(at.elapsed));
  line(generator_text(state.exchange_stream));
  for (std::size_t i = 0; i < state.tried.size(); ++i) {
    line(std::to_string(state.tried[i]));
    line(std::to_string(state.swapped[i]));
  }
  for (std::size_t c = 0; c < graphs.size(); ++c) {
    line(std::to_string(state.accepted[c]));
    line(generator_text(state.streams[c]));
    text += graph_text(*graphs[c]);
  }
  // The walkers stand after the last graph so that a text ending there can still be read:
  // read_walkers tells the two forms apart by the number of lines alone.
  line(std::to_string(state.labels.round_trips));
  for (std::size_t c = 0; c < graphs.size(); ++c) {
    line(std::to_string(state.labels.walker[c]) + " " +
         std::string(end_word(state.labels.last_end[c])));
  }
  // Sealing comes last because the checksum covers all the lines above it.
  return sealed(std::move(text));
}

namespace {

// Lines 14 to 19: where the walk stands within its sample and its
// exchange rounds, which must agree with the iterations done, its seconds
// and the exchanges' generator.
bool read_position(const line_source& lines, const sampling_job& job, replica_checkpoint_read& r) {
  std::string& error = r.error;
  const std::int64_t swap_every = job.replicas.swap_every;
  replica_position& at = r.at;
  std::int64_t odd = 0;
  if (!read_count(lines, 14, "next sample", 1, std::int64_t{job.n_samples} + 1, at.next_sample,
                  error) ||
      !read_count(lines, 15, "iterations done", 0, at.next_sample > job.n_samples ? 0 : job.n_its,
                  at.done, error) ||
      !read_count(lines, 16, "iterations since the last exchanges", 0, swap_every - 1,
                  at.since_round, error) ||
      !read_count(lines, 17, "pairs of the next exchanges (0 or 1)", 0, 1, odd, error)) {
    return false;
  }
  r.state.odd_round = odd == 1;
  // Rounds fall every swap_every iterations, across samples, and alternate
  // their pairs: both follow from the iterations done.
  const std::int64_t walked = iterations_at(job, at);
  const std::int64_t rounds = walked / swap_every;
  if (at.since_round != walked % swap_every) {
    error = at_line(16, "iterations since the last exchanges: " + std::to_string(walked) +
                            " iterations done give " + std::to_string(walked % swap_every) +
                            ", not " + std::to_string(at.since_round));
    return false;
  }
  if (r.state.odd_round != (rounds % 2 == 1)) {
    error = at_line(17, "pairs of the next exchanges: after " + std::to_string(rounds) +
                            " rounds they are " + (rounds % 2 == 1 ? "1" : "0"));
    return false;
  }
  return read_seconds(lines, 18, at.elapsed, error) &&
         read_generator(lines, 19, r.state.exchange_stream, error);
}

// From line `number` on: the exchanges proposed and accepted of each pair
// of neighbours, then each copy's accepted moves, generator and graph.
bool read_pairs_and_copies(const line_source& lines, const sampling_job& job, std::int64_t rounds,
                           std::int64_t walked, std::size_t& number, replica_checkpoint_read& r) {
  std::string& error = r.error;
  const std::size_t copies = job.replicas.weights.size();
  replica_state& state = r.state;
  // The ladder must not be empty here, or copies - 1 would wrap around to a huge size.
  state.tried.assign(copies - 1, 0);
  state.swapped.assign(copies - 1, 0);
  for (std::size_t i = 0; i + 1 < copies; ++i) {
    // A pair is proposed at most once a round, and accepted at most as often as proposed, so
    // tried[i] has to be read before it can bound swapped[i]. The bound by rounds is a loose one,
    // since the pairs alternate and each sits out every other round.
    if (!read_count(lines, number, pair_text("exchanges proposed", i), 0, rounds, state.tried[i],
                    error) ||
        !read_count(lines, number + 1, pair_text("exchanges accepted", i), 0, state.tried[i],
                    state.swapped[i], error)) {
      return false;
    }
    number += 2;
  }
  state.accepted.assign(copies, 0);
  state.streams.resize(copies);
  r.graphs.resize(copies);
  for (std::size_t c = 0; c < copies; ++c) {
    // An iteration accepts at most one move, so the iterations walked bound the count.
    if (!read_count(lines, number, copy_text("accepted moves", c), 0, walked, state.accepted[c],
                    error) ||
        !read_generator(lines, number + 1, state.streams[c], error) ||
        !read_walkable_graph(lines, number + 2, job, r.graphs[c], error)) {
      return false;
    }
    // Past the copy's count, its generator and the n_vars lines of its graph: with 5 nodes a copy
    // takes 7 lines.
    number += 2 + static_cast<std::size_t>(job.n_vars);
  }
  return true;
}

// From line `number` on, if the checkpoint holds them: the round trips and
// each copy's walker. A checkpoint written before the walkers were kept
// ends before them: its walkers start afresh, and count the round trips
// from this run on.
bool read_walkers(const line_source& lines, std::size_t copies, std::int64_t rounds,
                  std::size_t& number, replica_checkpoint_read& r) {
  // Set before the early return, so that a checkpoint without walkers still leaves labels for each
  // copy.
  r.state.labels = fresh_labels(copies);
  // Here number is the line after the last graph. If even one line stands there, the round trips
  // and a walker for each copy must all follow.
  if (lines.count() < number) return true;
  walker_labels& labels = r.state.labels;
  std::vector<bool> seen(copies, false);
  // A trip ends when a walker comes back to slot 0, and a round brings at most one walker there,
  // so there cannot be more trips than rounds.
  if (!read_count(lines, number, "round trips", 0, rounds, labels.round_trips, r.error)) {
    return false;
  }
  ++number;
  for (std::size_t c = 0; c < copies; ++c) {
    if (!read_walker(lines, number, c, seen, labels, r.error)) return false;
    ++number;
  }
  return true;
}

// The lines of an unsealed checkpoint, checked as read_replica_checkpoint says.
replica_checkpoint_read parse_replica_checkpoint(const std::string& text, const sampling_job& job,
                                                 std::optional<std::uint32_t> chain) {
  replica_checkpoint_read r;
  const line_source lines(text);
  // The tests run in this order and stop at the first failure. The arguments, ladder and
  // swap_every are matched with the job first, because the bounds and line numbers used afterwards
  // are computed from the job and not from the text.
  if (!read_format(lines, replica_checkpoint_format, r.error) ||
      !read_run_arguments(lines, job, chain, r.error) ||
      !read_same(lines, 12, "the ladder", ladder_text(job.replicas.weights), r.error) ||
      !read_same(lines, 13, "--swap-every", std::to_string(job.replicas.swap_every), r.error) ||
      !read_position(lines, job, r)) {
    return r;
  }
  const std::int64_t walked = iterations_at(job, r.at);
  const std::int64_t rounds = walked / job.replicas.swap_every;
  const std::size_t copies = job.replicas.weights.size();
  std::size_t number = first_pair_line;
  if (!read_pairs_and_copies(lines, job, rounds, walked, number, r) ||
      !read_walkers(lines, copies, rounds, number, r)) {
    return r;
  }
  // By now number is one past the last line read, or past the last graph when there are no
  // walkers, so a line found here is left over.
  if (lines.count() >= number) {
    std::string what = "more lines than the ";
    what += std::to_string(copies);
    what += " copies of the ladder";
    r.error = at_line(number, what);
  }
  return r;
}

}  // namespace

// Only the unsealing differs from the text form below; the checks of the content are shared in
// parse_replica_checkpoint. When unsealing fails, the result holds nothing but the error.
replica_checkpoint_read read_replica_checkpoint(const std::string& name, const sampling_job& job,
                                                std::optional<std::uint32_t> chain) {
  std::string text;
  replica_checkpoint_read r;
  if (!read_sealed(name, replica_checkpoint_format, checkpoint_size_limit(job), text, r.error)) {
    return r;
  }
  return parse_replica_checkpoint(text, job, chain);
}

// Takes text by value because unsealed_as works on this copy, and what it leaves there is what
// gets parsed.
replica_checkpoint_read read_replica_checkpoint_text(std::string text, const sampling_job& job,
                                                     std::optional<std::uint32_t> chain) {
  replica_checkpoint_read r;
  if (!unsealed_as(text, replica_checkpoint_format, r.error)) return r;
  return parse_replica_checkpoint(text, job, chain);
}
