/*
 * Turns the state of a stopped count into sealed lines of text and reads it back, refusing a text
 * that does not agree with the count's arguments. The writer and the reader keep one order of
 * lines between them, so a line added or moved in one must be added or moved in the other. The
 * reader takes the format and the arguments first, then the lines at fixed places, whose values
 * set how many lines follow and how long they are. From there a running line number passes through
 * the series or the blocks to the walks. The first problem ends the reading with its text in
 * `error`, and the progress is then only partly filled.
 */
#include "formats/count_checkpoint.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "formats/checkpoint_lines.h"
#include "formats/number_text.h"

using namespace checkpoint_lines;

namespace {

constexpr std::string_view format = "ombrel count checkpoint 2";
// Before the moves were recorded: no line 6, the lines after it one up.
constexpr std::string_view format_before_moves = "ombrel count checkpoint 1";
// Ends in a blank, so that the number begins right after it; the reader cuts the line by this
// length.
constexpr std::string_view turns_word = "turns from round ";
constexpr std::int64_t most_count = INT64_MAX / 2;

// Weights 1 and 0.5 with 1000 iterations between exchanges give "1,0.5 every 1000". The reader
// makes this text again from its own key and compares the two whole, so a change in this form
// makes the checkpoints already written unreadable.
std::string ladder_text(const count_key& key) {
  std::string text;
  for (std::size_t c = 0; c < key.weights.size(); ++c) {
    if (c > 0) text += ',';
    text += shortest(key.weights[c]);
  }
  return text + " every " + std::to_string(key.swap_every);
}

// An empty row gives an empty line, not a missing one, so the numbers of the lines after it hold.
template <class T>
std::string row_text(const std::vector<T>& row) {
  std::string text;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) text += ' ';
    if constexpr (std::is_same_v<T, double>) {
      text += shortest(row[i]);
    } else {
      text += std::to_string(row[i]);
    }
  }
  return text;
}

// Line `number`: `count` items one blank apart (any count when it is
// npos), each read by `item`; `what` names them in the error.
template <class Item>
bool read_items(const line_source& lines, std::size_t number, std::size_t count,
                std::string_view what, Item&& item, std::string& error) {
  std::string_view line;
  if (!lines.get(number, line, error)) return false;
  std::size_t i = 0;
  std::string_view rest = line;
  bool ok = true;
  // Stops at `count` items even when text is left, so that the test after the loop sees the
  // surplus: "1 2 3" read for 2 items ends with "3" in `rest` and is refused. Two blanks in a row
  // hand `item` an empty text.
  while (ok && !rest.empty() && (count == std::string_view::npos || i < count)) {
    const std::size_t blank = rest.find(' ');
    ok = item(rest.substr(0, blank));
    ++i;
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    // A trailing blank leaves an empty item behind.
    if (ok && blank != std::string_view::npos && rest.empty()) ok = false;
  }
  // Too few items leave `i` short, too many leave `rest` filled. An empty line passes for a count
  // of 0 or for any count, and then `item` is never called.
  if (ok && rest.empty() && (count == std::string_view::npos || i == count)) return true;
  std::string expected = count == std::string_view::npos ? "" : std::to_string(count) + " ";
  error = at_line(number, "expected " + expected + std::string(what) +
                              " one blank apart, found " + quoted(line));
  return false;
}

bool read_int_row(const line_source& lines, std::size_t number, std::size_t count,
                  std::string_view what, std::int64_t lo, std::int64_t hi,
                  std::vector<std::int64_t>& row, std::string& error) {
  // Emptied first, as the items are appended. When an item fails, the row keeps those read before
  // it.
  row.clear();
  return read_items(
      lines, number, count, what,
      [&](std::string_view t) {
        std::int64_t v = 0;
        if (!parse_integer(t, lo, hi, v)) return false;
        row.push_back(v);
        return true;
      },
      error);
}

// Doubles as shortest() writes them; inf and nan included (a verdict's
// figures may be either).
bool read_double_row(const line_source& lines, std::size_t number, std::size_t count,
                     std::string_view what, bool finite, std::vector<double>& row,
                     std::string& error) {
  row.clear();
  return read_items(
      lines, number, count, what,
      [&](std::string_view t) {
        double v = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // from_chars stops at the first character it cannot use, so the end has to be compared as
        // well, or "1x" would pass as 1. Writing the value again and comparing admits one spelling
        // a number: "0.50" is refused where shortest() gives "0.5".
        if (ec != std::errc() || end != t.data() + t.size() || (finite && !std::isfinite(v)) ||
            shortest(v) != t) {
          return false;
        }
        row.push_back(v);
        return true;
      },
      error);
}

}  // namespace

// `path` is a prefix, joined without a separator: "run/" and 7 give "run/Count.n7.checkpoint".
std::string count_checkpoint_name(const std::string& path, std::int32_t n) {
  return path + "Count.n" + std::to_string(n) + ".checkpoint";
}

// The seed comes on its own because the key may hold none. `p` must already have the shape the
// reader demands: one multiple a copy, one walk a chain, and in the warm-up series of exactly
// `warm.rounds` numbers.
std::string count_checkpoint_text(const count_key& key, std::uint32_t seed,
                                  const count_progress& p) {
  std::string text;
  const auto line = line_writer(text);
  line(format);
  line(std::to_string(key.n_vars));
  line(std::to_string(key.chains));
  line(std::to_string(seed));
  line(ladder_text(key));
  line(std::string(turns_word) + std::to_string(p.turns_from));
  // This line decides which of the two sections below is written, and by it the reader knows which
  // one to expect.
  line(p.sampling ? "1" : "0");
  line(std::to_string(p.rounds));
  line(row_text(p.multiples));
  line(shortest(p.elapsed));
  line(row_text(std::vector<std::int64_t>{p.warm.rounds, p.warm.next_verdict, p.warm.window}));
  line(row_text(std::vector<double>{p.warm.max_rhat, p.warm.min_ess, p.warm.tau_rounds}));
  line(row_text(p.warm.copy_tau));
  if (!p.sampling) {
    for (const auto& quantity : p.series) {
      for (const auto& chain : quantity) line(row_text(chain));
    }
  } else {
    // The order of these five is the one in which the reader takes them apart by index.
    line(row_text(std::vector<std::int64_t>{p.block_rounds, p.in_block, p.sample_rounds,
                                            p.pilot_rounds, p.planned_rounds}));
    // Both need an entry for every chain, even while the pilot still runs: the reader then expects
    // a block count of 0 for each chain, not an absent section.
    for (const auto* blocks : {&p.blocks, &p.pilot}) {
      for (const auto& chain : *blocks) {
        line(std::to_string(chain.size()));
        for (const count_stretch& b : chain) {
          line(row_text(b.sums));
          for (const edge_histogram& h : b.edges) {
            // The first number of edges goes in front of the samples, so that a histogram takes
            // one line: first 3 with samples 2 and 5 gives "3 2 5".
            std::vector<double> row = h.counts;
            row.insert(row.begin(), static_cast<double>(h.first));
            line(row_text(row));
          }
        }
      }
    }
  }
  for (const std::string& walk : p.walks) append_held_walk(text, walk);
  // The seal is taken over all the text, so nothing may be appended after it.
  return sealed(std::move(text));
}

namespace {

// From line `number` on: the blocks (`what`) of every chain, each a line of
// sums and a histogram a copy; none at all where `none`.
bool read_blocks(const line_source& lines, std::size_t& number, const count_key& key,
                 const std::string& what, bool none,
                 std::vector<std::vector<count_stretch>>& blocks, std::string& error) {
  const std::size_t copies = key.weights.size();
  // Widened to 64 bits before the product. 10 variables have at most 45 edges, one for each pair.
  const std::int64_t most_edges = std::int64_t{key.n_vars} * (key.n_vars - 1) / 2;
  blocks.resize(key.chains);
  for (std::size_t k = 0; k < key.chains; ++k) {
    std::int64_t count = 0;
    // With a limit of 0 the count line must still be there, but can only say 0.
    const std::int64_t most_blocks = none ? 0 : most_count;
    if (!read_count(lines, number, chain_item(what, k), 0, most_blocks, count, error)) {
      return false;
    }
    // Every chain must have as many blocks as chain 0. Chain 0 itself sets the number and is not
    // compared.
    if (k > 0 && static_cast<std::size_t>(count) != blocks[0].size()) {
      error = at_line(number, chain_item(what, k) + ": " + std::to_string(count) +
                                  ", chain 0 has " + std::to_string(blocks[0].size()));
      return false;
    }
    // Moves on only now, so that the errors above name the line of the count.
    ++number;
    blocks[k].resize(static_cast<std::size_t>(count));
    for (count_stretch& b : blocks[k]) {
      if (!read_double_row(lines, number++, key.sums, "sums", true, b.sums, error)) return false;
      b.edges.resize(copies);
      for (edge_histogram& h : b.edges) {
        std::vector<double> row;
        // The length is left open because it depends on the range of edges the copy saw; the test
        // below bounds it.
        if (!read_double_row(lines, number, std::string_view::npos, "edges and samples", true,
                             row, error)) {
          return false;
        }
        // The line holds one number more than there are samples, hence the - 1. With 4 variables
        // and so at most 6 edges, "5 2 1" covers 5 and 6 edges and passes (5 + 3 - 1 = 7), while
        // "5 2 1 1" would reach 7 edges and is refused. A first number alone is an empty
        // histogram.
        if (row.empty() || row[0] != std::floor(row[0]) || row[0] < 0 ||
            row[0] + static_cast<double>(row.size()) - 1 > static_cast<double>(most_edges) + 1) {
          error = at_line(number, "expected the first number of edges, from 0 to " +
                                      std::to_string(most_edges) + ", and the samples of each");
          return false;
        }
        ++number;
        // Loses nothing: the value has been found whole and within the range of edges.
        h.first = static_cast<std::int64_t>(row[0]);
        h.counts.assign(row.begin() + 1, row.end());
      }
    }
  }
  return true;
}

}  // namespace

// Good only when the returned `error` is empty; look at it before the progress or the seed.
count_checkpoint_read read_count_checkpoint(const std::string& name, const count_key& key) {
  count_checkpoint_read r;
  std::string& error = r.error;
  // The warm-up's series and the blocks have no bound but the count's own
  // memory: 2^32 bytes beside the walks.
  const std::uintmax_t most =
      (std::uintmax_t{1} << 32) + key.chains * (key.most_walk_bytes + 64);
  std::string text;
  // The present format is tried first. Only the very error that names the older format leads to a
  // second reading; a damaged or absent file is reported as it is.
  if (!read_sealed(name, format, most, text, error)) {
    if (error != format_problem(format_before_moves, format)) return r;
    // Cleared, since an error left here would make a good checkpoint of the older format look bad.
    error.clear();
    text.clear();
    r.moves_unrecorded = true;
    if (!read_sealed(name, format_before_moves, most, text, error)) return r;
  }
  const line_source lines(text);
  // The phase's line and those after it: one further down where the moves are.
  const std::size_t o = r.moves_unrecorded ? 6 : 7;
  std::int64_t v = 0;
  if (!read_format(lines, r.moves_unrecorded ? format_before_moves : format, error) ||
      !read_same(lines, 2, "n_vars", std::to_string(key.n_vars), error) ||
      !read_same(lines, 3, "--chains", std::to_string(key.chains), error) ||
      !read_seed(lines, 4, key.seed, r.seed, error) ||
      !read_same(lines, 5, "the ladder", ladder_text(key), error)) {
    return r;
  }
  count_progress& p = r.progress;
  if (!r.moves_unrecorded) {
    std::string_view line;
    if (!lines.get(6, line, error)) return r;
    // The beginning is tested first because substr() throws when the line is shorter than the
    // word.
    if (!line.starts_with(turns_word) ||
        !parse_integer(line.substr(turns_word.size()), 0, most_count, p.turns_from)) {
      error = at_line(6, "expected " + quoted(std::string(turns_word) + "R") +
                             ", R the round from which the copies turned, found " + quoted(line));
      return r;
    }
  }
  const std::size_t copies = key.weights.size();
  std::vector<std::int64_t> warm;
  std::vector<double> figures;
  if (!read_count(lines, o, "phase (0 or 1)", 0, 1, v, error)) return r;
  p.sampling = v == 1;
  if (!read_count(lines, o + 1, "rounds", 0, most_count, p.rounds, error) ||
      !read_int_row(lines, o + 2, copies,
                    "multiples from 1 to " + std::to_string(key.most_multiple), 1,
                    key.most_multiple, p.multiples, error) ||
      !read_seconds(lines, o + 3, p.elapsed, error) ||
      !read_int_row(lines, o + 4, 3, "counts of the warm-up", 0, most_count, warm, error) ||
      !read_double_row(lines, o + 5, 3, "figures of the warm-up", false, figures, error) ||
      !read_double_row(lines, o + 6, std::string_view::npos, "autocorrelation times", false,
                       p.warm.copy_tau, error)) {
    return r;
  }
  if (p.turns_from > p.rounds) {
    error = at_line(6, "the copies cannot have turned from round " + std::to_string(p.turns_from) +
                           " of the " + std::to_string(p.rounds) + " walked");
    return r;
  }
  // The rows were read with exactly 3 items each, which makes these indices valid.
  p.warm.rounds = warm[0];
  p.warm.next_verdict = warm[1];
  p.warm.window = warm[2];
  p.warm.max_rhat = figures[0];
  p.warm.min_ess = figures[1];
  p.warm.tau_rounds = figures[2];
  // Walked without a record of the moves up to here.
  if (r.moves_unrecorded) p.turns_from = p.rounds;
  if (!p.warm.copy_tau.empty() && p.warm.copy_tau.size() != copies) {
    error = at_line(o + 6, "expected no autocorrelation time or one for each of the " +
                               std::to_string(copies) + " copies");
    return r;
  }
  // During the warm-up all rounds walked are its own: 30 of 40 is refused. While sampling, 30 of
  // 40 passes here and the other 10 must be accounted for below.
  if (p.warm.rounds > p.rounds || (!p.sampling && p.warm.rounds != p.rounds)) {
    error = at_line(o + 4, "the warm-up's " + std::to_string(p.warm.rounds) +
                               " rounds do not fit the " + std::to_string(p.rounds) + " walked");
    return r;
  }
  std::size_t number = o + 7;
  // Twice the limit in read_blocks, because one limit serves the lines of edges and the lines of
  // arrows: 90 for 10 variables.
  const std::int64_t most_edges = std::int64_t{key.n_vars} * (key.n_vars - 1);
  if (!p.sampling) {
    // Two quantities a copy, each with a line for every chain, in the order the writer goes
    // through them. With no rounds walked each line is there but empty.
    p.series.assign(2 * copies, std::vector<std::vector<std::int64_t>>(key.chains));
    for (auto& quantity : p.series) {
      for (auto& chain : quantity) {
        if (!read_int_row(lines, number++, static_cast<std::size_t>(p.warm.rounds),
                          "numbers of edges or arrows", 0, most_edges, chain, error)) {
          return r;
        }
      }
    }
  } else {
    std::vector<std::int64_t> at;
    if (!read_int_row(lines, number, 5, "counts of the samples", 0, most_count, at, error)) {
      return r;
    }
    p.block_rounds = at[0];
    p.in_block = at[1];
    p.sample_rounds = at[2];
    p.pilot_rounds = at[3];
    p.planned_rounds = at[4];
    // A warm-up of 100 rounds, a pilot of 20 and 30 sampled rounds need 150 walked. As
    // `pilot_rounds` is 0 until the pilot ends, its rounds have to stand in `sample_rounds` until
    // then for the sum to hold.
    if (p.in_block > p.block_rounds ||
        p.warm.rounds + p.pilot_rounds + p.sample_rounds != p.rounds) {
      error = at_line(number, "the samples' rounds do not fit the " + std::to_string(p.rounds) +
                                  " walked after a warm-up of " + std::to_string(p.warm.rounds) +
                                  " and a pilot of " + std::to_string(p.pilot_rounds));
      return r;
    }
    // The pilot plans as it ends: a plan without a pilot, or a pilot
    // without a plan, is no state a count passes through.
    if ((p.pilot_rounds == 0) != (p.planned_rounds == 0)) {
      error = at_line(number, "a pilot of " + std::to_string(p.pilot_rounds) +
                                  " rounds cannot have planned " +
                                  std::to_string(p.planned_rounds));
      return r;
    }
    ++number;
    // `number` is passed by reference, so the pilot's blocks are read from where the samples'
    // blocks ended.
    if (!read_blocks(lines, number, key, "blocks", false, p.blocks, error) ||
        !read_blocks(lines, number, key, "pilot blocks", p.pilot_rounds == 0, p.pilot, error)) {
      return r;
    }
  }
  p.walks.resize(key.chains);
  // Each walk moves `number` past its own lines, so the walks can only be read in the order of the
  // chains.
  for (std::size_t k = 0; k < key.chains; ++k) {
    if (!read_held_walk(lines, number, k, static_cast<std::int64_t>(key.most_walk_bytes),
                        p.walks[k], error)) {
      return r;
    }
  }
  // `number` now stands one past the last line used; a line at that place belongs to nothing.
  if (lines.count() >= number) {
    error = at_line(number, "more lines than the " + std::to_string(key.chains) + " chains");
  }
  return r;
}
