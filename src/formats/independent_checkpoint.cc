/*
 * Turns the state of an independent run into sealed text and reads it back, checked against the
 * arguments of the present run. The text is eleven head lines, then for each chain five counts,
 * its draws, the measures of its written samples and its walk. The reader finds items by line
 * number, so writer and reader must change together. The head is read first because its phase
 * limits what the chains may say. Reading stops at the first problem and leaves its message in the
 * result.
 */
#include "formats/independent_checkpoint.h"

#include <string_view>

#include "formats/checkpoint_lines.h"
#include "formats/number_text.h"

using namespace checkpoint_lines;

namespace {

constexpr std::string_view format = "ombrel independent checkpoint 1";
constexpr std::size_t first_chain_line = 12;
// A count of up to 19 digits and its line end.
constexpr std::uintmax_t count_line = 21;

std::string row_text(const measure_row& row) {
  std::string text;
  for (std::size_t q = 0; q < row.size(); ++q) {
    if (q > 0) text += ' ';
    text += std::to_string(row[q]);
  }
  return text;
}

// Line `number` holds measure_count counts from 0 to `most`, one blank apart.
bool read_row(const line_source& lines, std::size_t number, std::int64_t most, measure_row& row,
              std::string& error) {
  std::string_view line;
  if (!lines.get(number, line, error)) return false;
  std::string_view rest = line;
  for (std::size_t q = 0; q < row.size(); ++q) {
    // On the last item there is no blank: substr with npos then takes all that remains.
    const std::size_t blank = rest.find(' ');
    const std::string_view item = rest.substr(0, blank);
    const bool last = q + 1 == row.size();
    // A blank must be missing at the last item and only there. Were a row three counts, "4 7"
    // would fail at its second item and "4 7 1 2" at its third.
    if (last != (blank == std::string_view::npos) || !parse_integer(item, 0, most, row[q])) {
      error = at_line(number, "expected " + std::to_string(row.size()) +
                                  " measures from 0 to " + std::to_string(most) +
                                  " one blank apart, found " + quoted(line));
      return false;
    }
    rest = last ? std::string_view() : rest.substr(blank + 1);
  }
  return true;
}

}  // namespace

std::string independent_checkpoint_name(const std::string& path, std::int32_t n) {
  return path + "Independent.n" + std::to_string(n) + ".checkpoint";
}

std::string independent_method_text(const std::vector<double>& weights, std::int64_t swap_every,
                                    const walk_limits& limits) {
  std::string text = weights.empty() ? "plain" : "replicas ";
  for (std::size_t c = 0; c < weights.size(); ++c) {
    if (c > 0) text += ',';
    text += shortest(weights[c]);
  }
  if (!weights.empty()) {
    text += " every ";
    text += std::to_string(swap_every);
  }
  // A run of the plain target keeps the line it always had.
  if (!limits.plain()) {
    text += " max-degree " + std::to_string(limits.max_degree);
    text += " max-parents " + std::to_string(limits.max_parents);
    text += " max-edges " + std::to_string(limits.max_edges);
    text += " edge-weight " + shortest(limits.edge_weight);
  }
  return text;
}

std::string independent_checkpoint_text(const independent_key& key, std::uint32_t seed,
                                        const independent_progress& p) {
  std::string text;
  const auto line = line_writer(text);
  line(format);
  line(std::to_string(key.n_vars));
  line(std::to_string(key.samples));
  line(std::to_string(key.chains));
  line(std::to_string(seed));
  line(key.method);
  line(p.sampling ? "1" : "0");
  line(std::to_string(p.gap));
  line(std::to_string(p.round_end));
  line(std::to_string(p.warm_up_iterations));
  line(shortest(p.elapsed));
  for (const independent_chain_progress& c : p.chains) {
    line(std::to_string(c.done));
    line(std::to_string(c.into));
    line(std::to_string(c.warm_accepted));
    line(std::to_string(c.written));
    line(std::to_string(c.draws.size()));
    for (const measure_row& row : c.draws) line(row_text(row));
    // No count of its own goes before these rows: the reader takes it from c.written, so c.kept
    // must hold exactly that many.
    for (const measure_row& row : c.kept) line(row_text(row));
    append_held_walk(text, c.walk);
  }
  return sealed(std::move(text));
}

namespace {

// The most bytes a checkpoint of `key` takes.
std::uintmax_t most_checkpoint_bytes(const independent_key& key) {
  const std::uintmax_t chains = key.chains;
  // Rounded up to the most samples a chain can have: 10 samples on 4 chains give 3. key.chains
  // must not be 0, here or where the shares are worked out.
  const std::uintmax_t share = (static_cast<std::uintmax_t>(key.samples) + chains - 1) / chains;
  const std::uintmax_t row_bytes = measure_count * count_line;
  // An upper bound, not the exact size: the five counts of a chain are given the room of eight,
  // and each number in a row that of a full count line.
  return 1024 + key.method.size() +
         chains * (8 * count_line + (key.most_draws + share) * row_bytes + key.most_walk_bytes);
}

// Two counts within this limit can be added without overflow.
constexpr std::int64_t most_count = INT64_MAX / 2;

// Lines 1-11: the format, the run's arguments against `key`, and where the
// run stands.
bool read_run_head(const line_source& lines, const independent_key& key,
                   independent_checkpoint_read& r) {
  std::string& error = r.error;
  if (!read_format(lines, format, error) ||
      !read_same(lines, 2, "n_vars", std::to_string(key.n_vars), error) ||
      !read_same(lines, 3, "N", std::to_string(key.samples), error) ||
      !read_same(lines, 4, "--chains", std::to_string(key.chains), error) ||
      !read_seed(lines, 5, key.seed, r.seed, error) ||
      !read_same(lines, 6, "the method", key.method, error)) {
    return false;
  }
  independent_progress& p = r.progress;
  std::int64_t phase = 0;
  if (!read_count(lines, 7, "phase (0 or 1)", 0, 1, phase, error)) return false;
  p.sampling = phase == 1;
  return read_count(lines, 8, "gap between draws", 1, most_count, p.gap, error) &&
         read_count(lines, 9, "draws at the end of the round", 0,
                    p.sampling ? 0 : static_cast<std::int64_t>(key.most_draws), p.round_end,
                    error) &&
         read_count(lines, 10, "warm-up iterations", 0, p.sampling ? most_count : 0,
                    p.warm_up_iterations, error) &&
         read_seconds(lines, 11, p.elapsed, error);
}

// Chain k's lines from `number` on, which it leaves past them: its counts
// (its samples within `share`), its draws, the measures of its samples and
// its walk.
bool read_chain(const line_source& lines, std::size_t& number, const independent_key& key,
                const independent_progress& p, std::size_t k, std::int64_t share,
                independent_chain_progress& c, std::string& error) {
  std::int64_t draws = 0;
  // The iterations walked come first because they limit the two counts after them. Before
  // sampling, the accepted moves and the samples written must both be 0.
  if (!read_count(lines, number, chain_item("iterations walked", k), 0, most_count, c.done,
                  error) ||
      !read_count(lines, number + 1, chain_item("iterations since the last draw", k), 0, c.done,
                  c.into, error) ||
      !read_count(lines, number + 2, chain_item("accepted moves at the end of the warm-up", k),
                  0, p.sampling ? c.done : 0, c.warm_accepted, error) ||
      !read_count(lines, number + 3, chain_item("samples written", k), 0,
                  p.sampling ? share : 0, c.written, error) ||
      !read_count(lines, number + 4, chain_item("draws", k), 0,
                  static_cast<std::int64_t>(key.most_draws), draws, error)) {
    return false;
  }
  // Holds only during the warm-up and once a round has an end: with the end at 10, 12 draws are
  // refused.
  if (!p.sampling && p.round_end > 0 && draws > p.round_end) {
    error = at_line(number + 4, chain_item("draws", k) + ": " + std::to_string(draws) +
                                    ", beyond the round's end at " + std::to_string(p.round_end));
    return false;
  }
  number += 5;
  // Widened before multiplying: 50000 nodes give 2500000000, beyond 32 bits.
  const std::int64_t most_measure = std::int64_t{key.n_vars} * key.n_vars;
  // `draws` has already been held to key.most_draws, so a wrong count in the file cannot ask for
  // more memory than that.
  c.draws.resize(static_cast<std::size_t>(draws));
  for (measure_row& row : c.draws) {
    if (!read_row(lines, number++, most_measure, row, error)) return false;
  }
  c.kept.resize(static_cast<std::size_t>(c.written));
  for (measure_row& row : c.kept) {
    if (!read_row(lines, number++, most_measure, row, error)) return false;
  }
  return read_held_walk(lines, number, k, static_cast<std::int64_t>(key.most_walk_bytes), c.walk,
                        error);
}

}  // namespace

// On failure `progress` may be partly filled, so a caller must look at `error` before using it.
independent_checkpoint_read read_independent_checkpoint(const std::string& name,
                                                        const independent_key& key) {
  independent_checkpoint_read r;
  std::string text;
  if (!read_sealed(name, format, most_checkpoint_bytes(key), text, r.error)) return r;
  const line_source lines(text);
  if (!read_run_head(lines, key, r)) return r;
  independent_progress& p = r.progress;
  // The N samples, shared among the chains: the first N mod K take one more.
  const auto base_share = static_cast<std::int64_t>(key.samples / key.chains);
  // With 10 samples on 4 chains the base is 2 and `more` is 2: chains 0 and 1 may have written up
  // to 3 samples, chains 2 and 3 up to 2.
  const auto more = static_cast<std::size_t>(key.samples % key.chains);
  std::size_t number = first_chain_line;
  p.chains.resize(key.chains);
  for (std::size_t k = 0; k < p.chains.size(); ++k) {
    if (!read_chain(lines, number, key, p, k, base_share + (k < more ? 1 : 0), p.chains[k],
                    r.error)) {
      return r;
    }
  }
  // `number` is now one past the last chain's walk, so a line at that place belongs to no chain.
  if (lines.count() >= number) {
    r.error = at_line(number, "more lines than the " + std::to_string(key.chains) + " chains");
  }
  return r;
}
