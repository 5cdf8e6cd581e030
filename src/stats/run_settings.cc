/*
 * Settles how a run was made from the records beside its files. settings_of reads them in sorted
 * order through read_one and holds each one to the first that is good: a record that cannot be
 * used becomes a note, while records that disagree set s.error and end the work at once. Only
 * after that are the walk's note written and, when there are copies, the exchange files read for
 * their lowest rates. A caller must test error first, since an early return leaves the later
 * fields unfilled.
 */
#include "stats/run_settings.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <tuple>

#include "formats/run_record.h"
#include "stats/run_records.h"

namespace {

// std::to_chars without a precision gives the fewest digits that read back as the same double, so
// 0.5 is "0.5". It writes no terminating null, hence the string is built from the two pointers.
std::string shortest(double v) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return {text, end};
}

// "max-degree 4 max-parents none ... edge-weight 0.5": what records compare.
std::string limits_text(const walk_limits& l) {
  const auto bound = [](std::int64_t b) { return b < 0 ? std::string("none") : std::to_string(b); };
  return "max-degree " + bound(l.max_degree) + ", max-parents " + bound(l.max_parents) +
         ", max-edges " + bound(l.max_edges) + ", edge-weight " + shortest(l.edge_weight);
}

// The rates of the pairs of copies in one exchange file, by pair.
bool read_rates(const std::string& name, std::vector<double>& rates, std::vector<std::int64_t>& tried) {
  std::ifstream in(name);
  std::string line;
  // The header must match to the letter, so an empty file or one with other columns is refused
  // before a row is read.
  if (!std::getline(in, line) || line != "pair,weight,lower_weight,proposed,accepted,rate") {
    return false;
  }
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string pair, w, lw, proposed, accepted;
    // The printed rate is not used: it is worked out again from the counts, so 200 proposed and 30
    // accepted give 0.15. Pairs are known by the order of their rows, not by the first column.
    if (!std::getline(row, pair, ',') || !std::getline(row, w, ',') ||
        !std::getline(row, lw, ',') || !std::getline(row, proposed, ',') ||
        !std::getline(row, accepted, ',')) {
      return false;
    }
    const std::int64_t p = std::stoll(proposed);
    const std::int64_t a = std::stoll(accepted);
    tried.push_back(p);
    // -1 marks a pair with no proposals, which must not pass for a rate of 0.
    rates.push_back(p > 0 ? static_cast<double>(a) / static_cast<double>(p) : -1);
  }
  return true;
}

void add_exchange_rates(const run_files& run, run_settings& s) {
  std::vector<double> lowest;
  std::vector<std::string> low_chain;
  std::size_t files = 0;
  for (const auto& [key, chain] : run.chains) {
    if (chain.exchange.empty()) continue;
    std::vector<double> rates;
    std::vector<std::int64_t> tried;
    if (!read_rates(chain.exchange, rates, tried)) {
      s.notes.push_back(chain.exchange + ": not an exchange file as ombrel writes it (skipped)");
      continue;
    }
    ++files;
    // Files may have different numbers of rows. New places start at 2.0, above any real rate,
    // meaning that no chain has proposed this exchange yet; places already filled keep their
    // value.
    if (lowest.size() < rates.size()) {
      lowest.resize(rates.size(), 2.0);
      low_chain.resize(rates.size());
    }
    for (std::size_t i = 0; i < rates.size(); ++i) {
      // The first test drops the -1 of read_rates. The strict comparison keeps the earlier chain,
      // in key order, when two have the same lowest rate.
      if (rates[i] >= 0 && rates[i] < lowest[i]) {
        lowest[i] = rates[i];
        low_chain[i] = chain_label(run, key);
      }
    }
  }
  if (files == 0) return;
  std::ostringstream note;
  note << "exchange rates of neighbouring copies, the lowest of " << files
       << (files == 1 ? " chain" : " chains") << ":";
  for (std::size_t i = 0; i < lowest.size(); ++i) {
    note << ' ' << i << '-' << i + 1 << ' ';
    // Still 2.0: no file had a proposal for this pair.
    if (lowest[i] > 1.0) {
      note << "none proposed";
    } else {
      note << std::fixed;
      note.precision(2);
      note << lowest[i];
    }
  }
  s.notes.push_back(note.str());
  for (std::size_t i = 0; i < lowest.size(); ++i) {
    // A lowest rate of 0.03 is warned of as 3%, with the chain it came from; 0.05 itself is not.
    // Row i is the pair of copies i and i + 1.
    if (lowest[i] <= 1.0 && lowest[i] < 0.05) {
      std::ostringstream w;
      w << "copies " << i << " and " << i + 1 << " exchanged in " << 100.0 * lowest[i]
        << "% of proposals (" << low_chain[i]
        << "): the graphs hardly pass there, so the copies below do not reach the chain; "
           "use more copies (--replicas) or a closer --ladder";
      s.warnings.push_back(w.str());
    }
  }
}

}  // namespace

// A --max-parents of 3, a --max-edges of 9 and a weight of 0.5 give "bounded (--max-parents 3
// --max-edges 9) and weighted (--edge-weight 0.5)". Negative bounds are unset and left out, and a
// weight of 1 counts as no weight.
std::string walk_note_of(const walk_limits& limits) {
  std::string note;
  if (limits.bounded()) {
    note = "bounded (";
    bool first = true;
    for (const auto& [name, b] : {std::pair<const char*, std::int64_t>{"--max-degree", limits.max_degree},
                                  {"--max-parents", limits.max_parents},
                                  {"--max-edges", limits.max_edges}}) {
      if (b < 0) continue;
      if (!first) note += ' ';
      first = false;
      note.append(name).append(" ").append(std::to_string(b));
    }
    note += ')';
  }
  if (limits.edge_weight != 1.0) {
    if (!note.empty()) note += " and ";
    note.append("weighted (--edge-weight ").append(shortest(limits.edge_weight)).append(")");
  }
  return note;
}

namespace {

// One record's walk, read and checked against the run its name gives.
struct read_walk {
  walk_limits limits;
  std::size_t copies = 0;
  std::int64_t swap_every = 0;
  // Filled for both kinds of record: size, start and samples come from here even when the walk is
  // read by read_run_record.
  record_facts facts;
  std::string error;
};

// `its` is the iterations between samples of the files beside the record.
read_walk read_one(const run_files& run, const std::string& name, bool independent,
                   std::int32_t its) {
  read_walk w;
  w.facts = read_record_facts(name, independent);
  if (!independent) {
    const recorded_walk r = read_run_record(name);
    w.error = r.error;
    w.limits = r.limits;
    w.copies = r.copies;
    w.swap_every = r.swap_every;
  } else {
    w.limits = w.facts.limits;
    w.copies = w.facts.copies;
  }
  // The walk's own error comes first. The size is compared only when both readings succeeded,
  // since after a failure n and n_its may still be 0.
  if (w.error.empty()) w.error = w.facts.error;
  if (w.error.empty() && (w.facts.n != run.n || w.facts.n_its != its)) {
    w.error = "it is the record of a run of " + std::to_string(w.facts.n) + " nodes and " +
              std::to_string(w.facts.n_its) + " iterations between samples, not of these files' " +
              std::to_string(run.n) + " and " + std::to_string(its);
  }
  return w;
}

}  // namespace

run_settings settings_of(const run_files& run, const walk_limits& asked, bool given) {
  run_settings s;
  s.limits = asked;
  s.target_known = given;
  std::string first;  // the record the others are held to
  std::vector<std::tuple<std::string, std::size_t, bool>> records;  // name, origin, independent
  for (const auto& [origin, name] : run.run_records) records.emplace_back(name, origin, false);
  for (const auto& [origin, name] : run.independent_records) records.emplace_back(name, origin, true);
  // Sorting by name fixes which record is `first`, whatever order the files were found in, and so
  // which one the messages name.
  std::sort(records.begin(), records.end());
  std::size_t read = 0;
  std::size_t independent = 0;
  for (const auto& [name, origin, is_independent] : records) {
    // The spacing is asked for by the record's origin, because independent runs combined here may
    // each have their own.
    const read_walk r =
        read_one(run, name, is_independent, n_its_of(run, chain_key{origin, -1}));
    if (!r.error.empty()) {
      s.notes.push_back(name + ": " + r.error + " (the record is left out)");
      continue;
    }
    ++read;
    independent += is_independent ? 1 : 0;
    for (const auto& [chain, samples] : r.facts.samples) {
      // The origin is part of the key, so chain 3 of one folder does not overwrite chain 3 of
      // another.
      s.expected_samples[chain_key{origin, chain}] = samples;
    }
    // The first record sets the start and an equal one keeps it. Once "mixed" it stays so, for no
    // record gives that word itself.
    s.start = s.start.empty() || s.start == r.facts.start ? r.facts.start : "mixed";
    if (first.empty()) {
      first = name;
      s.limits = r.limits;
      s.copies = r.copies;
      s.swap_every = r.swap_every;
      continue;
    }
    if (!(r.limits == s.limits) || r.copies != s.copies || r.swap_every != s.swap_every) {
      s.error = "the runs of these files were made differently: ";
      s.error += first;
      s.error += " says " + limits_text(s.limits) + ", " + std::to_string(s.copies) + " copies; ";
      s.error += name;
      s.error += " says " + limits_text(r.limits) + ", " + std::to_string(r.copies) +
                 " copies: give them apart";
      return s;
    }
  }
  // More records read than independent ones means that both kinds are present, so both lists have
  // a front() to name.
  if (independent > 0 && independent < read) {
    s.error = "these files mix independent samples (" + run.independent_records.front().second +
              ") with a walk's (" + run.run_records.front().second + "): give them apart";
    return s;
  }
  s.independent = independent > 0;
  if (!first.empty()) {
    s.target_known = true;
    // Bounds given on the command line may repeat what the records say but not override them; a
    // difference is marked as a usage error.
    if (given && !(asked == s.limits)) {
      s.error = "the bounds and weight given (" + limits_text(asked) + ") are not the run's: " +
                first + " says " + limits_text(s.limits);
      s.usage = true;
      return s;
    }
    // The record's name without its folder: the figures of a run are the
    // same wherever its files lie.
    const std::string shown = first.substr(first.rfind('/') + 1);
    s.notes.push_back("how the run was made is read from its record " + shown +
                      (read > 1 ? " and the other records" : ""));
    if (s.copies > 0) {
      s.notes.push_back("the run used replica exchange: " + std::to_string(s.copies) +
                        " copies per chain" +
                        (s.swap_every > 0
                             ? ", exchanges every " + std::to_string(s.swap_every) + " iterations"
                             : ""));
    }
  } else if (!given) {
    s.notes.push_back(
        "no record of the run (Run.n" + std::to_string(run.n) + ".i" + std::to_string(run.n_its) +
        ".json) says what it sampled, and no bound or weight is given: no number of valid "
        "graphs is estimated (give --edge-weight 1 if the walk was plain)");
  }
  s.walk_note = walk_note_of(s.limits);
  if (s.copies > 0) add_exchange_rates(run, s);
  return s;
}
