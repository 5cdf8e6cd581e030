/*
 * Turns one JSON record into a record_facts. read_record_facts reads and parses the text, then the
 * caller's flag picks the reader for an independent or a plain record; both take the size first
 * through read_size, which narrows it to 32 bits. A failure puts its reason in f.error and leaves
 * in place what was filled before it, so error has to be looked at before the other fields.
 */
#include "stats/run_records.h"

#include <cmath>

#include "formats/input_file.h"
#include "formats/json_value.h"

namespace {

// A whole number at least `lo` at `key`; false when it is missing or not one.
bool whole(const json_value& o, const char* key, double lo, std::int64_t& out) {
  const json_value* v = o.find(key);
  // The upper limit lies just under 2^63, about 9.22e18, so the cast below cannot overflow.
  // Comparing with the floor refuses fractions (2.5 against 2) and also a NaN, which passes both
  // range tests.
  if (v == nullptr || v->what != json_value::kind::number || v->number < lo ||
      v->number > 9.2e18 || v->number != std::floor(v->number)) {
    return false;
  }
  // Written on success only: a caller's default stands when the key is absent or bad.
  out = static_cast<std::int64_t>(v->number);
  return true;
}

std::string missing(const char* key) {
  return std::string("\"") + key + "\" is missing or not a whole number";
}

// An independent record's bounds and weight, in the run record's form;
// none named: the plain walk.
bool read_limits(const json_value& record, walk_limits& limits) {
  if (const json_value* bounds = record.find("bounds");
      bounds != nullptr && bounds->what == json_value::kind::object) {
    for (const auto& [key, slot] : {std::pair<const char*, std::int64_t*>{"max_degree", &limits.max_degree},
                                    {"max_parents", &limits.max_parents},
                                    {"max_edges", &limits.max_edges}}) {
      const json_value* b = bounds->find(key);
      // A bound that is absent or null keeps the default in `limits`; 0 is read as a real bound.
      if (b == nullptr || b->what == json_value::kind::null) continue;
      if (!whole(*bounds, key, 0, *slot)) return false;
    }
  }
  if (const json_value* w = record.find("edge_weight"); w != nullptr) {
    // Written as !(x > 0) so that a NaN is refused along with zero and negative weights.
    if (w->what != json_value::kind::number || !(w->number > 0)) return false;
    limits.edge_weight = w->number;
  }
  return true;
}

// The record's nodes and iterations between samples, under the names its
// kind gives them; false with f.error set when either is not a number.
bool read_size(const json_value& record, const char* nodes, const char* iterations,
               double fewest_iterations, record_facts& f) {
  std::int64_t n = 0;
  std::int64_t its = 0;
  // whole() lets through numbers far beyond 32 bits, so the limit is tested here, before the casts
  // to std::int32_t.
  if (!whole(record, nodes, 1, n) || n > 2147483647) {
    f.error = missing(nodes);
    return false;
  }
  if (!whole(record, iterations, fewest_iterations, its) || its > 2147483647) {
    f.error = missing(iterations);
    return false;
  }
  f.n = static_cast<std::int32_t>(n);
  f.n_its = static_cast<std::int32_t>(its);
  return true;
}

void read_independent(const json_value& record, record_facts& f) {
  if (!read_size(record, "n", "spacing", 1, f)) return;
  const json_value* written = record.find("written");
  if (written == nullptr || written->what != json_value::kind::array) {
    f.error = "\"written\" is missing or not a list";
    return;
  }
  for (std::size_t k = 0; k < written->items.size(); ++k) {
    const json_value& w = written->items[k];
    if (w.what != json_value::kind::number || w.number < 0 || w.number != std::floor(w.number)) {
      f.error = "\"written\" holds something other than a number of samples";
      return;
    }
    // The place in the list is the chain's number: [500, 480] gives chain 0 500 samples and chain
    // 1 480.
    f.samples[static_cast<std::int64_t>(k)] = static_cast<std::int64_t>(w.number);
  }
  if (!read_limits(record, f.limits)) {
    f.error = "\"bounds\" or \"edge_weight\" is not a bound or a weight";
    return;
  }
  // A "copies" that is missing or malformed is no error, and 1 copy leaves f.copies at 0, which
  // stands for no replica exchange.
  if (std::int64_t copies = 0; whole(record, "copies", 1, copies) && copies > 1) {
    f.copies = static_cast<std::size_t>(copies);
  }
  f.start = "random-dag";
}

void read_plain(const json_value& record, record_facts& f) {
  if (!read_size(record, "n_vars", "n_its", 0, f)) return;
  if (const json_value* start = record.find("start");
      start != nullptr && start->what == json_value::kind::string) {
    // Without a "start" string the default "empty" stays.
    f.start = start->text.starts_with("random-dag") ? "random-dag" : "file";
  }
  // Each chain's samples, once the run has ended (before, the count is
  // still growing and says nothing).
  const json_value* finished = record.find("finished");
  const json_value* results = record.find("chain_results");
  const json_value* named = record.find("chains_named");
  // Returning here is no failure: the size and the start are kept, and `samples` stays empty, so
  // no count is expected of the chains.
  if (finished == nullptr || finished->what != json_value::kind::string || results == nullptr ||
      results->what != json_value::kind::array) {
    return;
  }
  // Only an explicit false makes the chain -1, the number a plain run's files have; without the
  // key the chain's own number is used.
  const bool plain = named != nullptr && named->what == json_value::kind::boolean && !named->boolean;
  for (const json_value& r : results->items) {
    std::int64_t chain = 0;
    std::int64_t samples = 0;
    if (!whole(r, "chain", 0, chain) || !whole(r, "samples", 0, samples)) continue;
    f.samples[plain ? -1 : chain] = samples;
  }
}

}  // namespace

record_facts read_record_facts(const std::string& name, bool independent) {
  record_facts f;
  f.independent = independent;
  std::string text;
  if (!read_input_file(name, std::uintmax_t{1} << 24, "a record", text, f.error)) return f;
  json_value record;
  if (!read_json(text, record, f.error)) return f;
  if (record.what != json_value::kind::object) {
    f.error = "not a record of ombrel";
    return f;
  }
  if (independent) {
    read_independent(record, f);
  } else {
    read_plain(record, f);
  }
  return f;
}
