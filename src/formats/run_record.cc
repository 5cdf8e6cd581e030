/*
 * Renders a run's settings and outcomes as JSON, and reads back from such a file the settings that
 * shaped the walk. Writing goes from the inside out: helpers turn nested objects and lists into
 * finished text, which run_record_text adds as values. As json_object takes its values as JSON
 * text, strings have to go through json_string first, and an absent value is the bare word null.
 * Reading checks the members in turn and stops at the first wrong one, leaving its message in
 * error. The keys, and null for a missing bound, must stay the same in both halves.
 */
#include "formats/run_record.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "formats/files.h"
#include "formats/json_value.h"
#include "formats/json_writer.h"

namespace {

// Any negative bound means no bound and becomes null, which whole reads back as -1; 0 is a real
// bound and is written as a number.
std::string json_bound(std::int64_t bound) {
  return bound < 0 ? std::string("null") : std::to_string(bound);
}

std::string chain_files_text(const sampling_job& job, std::uint32_t index) {
  const chain_names files = chain_names_for(job.path, job.n_vars, job.n_its, job.file_chain(index));
  json_object o("      ");
  if (job.samples) {
    // In digraph6 one file holds all the samples, so its name is given; otherwise there is a file
    // for each sample, and one pattern with a placeholder for the sample's number covers them.
    o.add("samples", json_string(job.digraph6 ? files.digraph6 : files.sample_prefix + "<s>.rNet"));
  }
  o.add("summary", json_string(files.summary));
  if (job.trace) o.add("trace", json_string(files.trace));
  if (job.replicas.on()) o.add("exchange", json_string(files.exchange));
  o.add("checkpoint", json_string(files.checkpoint));
  return o.done();
}

// The ladder of a run with replicas.
std::string replicas_text(const sampling_job& job, const std::string& ladder_by) {
  json_object rep("  ");
  rep.add("copies", std::to_string(job.replicas.weights.size()));
  std::vector<std::string> ladder;
  for (const double w : job.replicas.weights) ladder.push_back(json_number(w));
  rep.add("ladder", json_list(ladder));
  rep.add("ladder_by", json_string(ladder_by));
  rep.add("swap_every", std::to_string(job.replicas.swap_every));
  return rep.done();
}

// The files of every chain, by chain.
std::string files_text(const sampling_job& job) {
  json_object files("  ");
  for (std::uint32_t k = 0; k < job.chains; ++k) {
    // A chain whose file names carry no number goes under "plain"; one numbered 3 goes under
    // "chain 3".
    const std::optional<std::uint32_t> named = job.file_chain(k);
    files.add(named ? "chain " + std::to_string(*named) : "plain", chain_files_text(job, k));
  }
  return files.done();
}

// How far each chain got, with its acceptance and, with replicas, its
// round trips.
std::string chain_results_text(const run_record& r) {
  const sampling_job& job = *r.job;
  // Built by hand because json_list would put the objects on one line. The comma goes before each
  // object but the first, and with no chains the text is "[]".
  std::string outcomes = "[";
  for (std::size_t k = 0; k < r.chains.size(); ++k) {
    const chain_outcome& c = r.chains[k];
    json_object one("    ");
    one.add("chain", std::to_string(c.chain));
    one.add("state", json_string(c.state));
    one.add("samples", std::to_string(c.samples));
    one.add("iterations", std::to_string(c.iterations));
    one.add("accepted", std::to_string(c.accepted));
    // 25 accepted of 100 iterations give 0.25. A chain that never moved on gets null, as 0 would
    // say that all its proposals were refused.
    one.add("acceptance", c.iterations > 0 ? json_number(static_cast<double>(c.accepted) /
                                                         static_cast<double>(c.iterations))
                                           : "null");
    one.add("seconds", json_number(c.seconds));
    if (job.replicas.on()) {
      const std::size_t copies = job.replicas.weights.size();
      one.add("round_trips", c.round_trips ? std::to_string(*c.round_trips) : "null");
      // Null covers two cases: no count of trips, and a chain without time, whose rate is NaN and
      // is turned into null by json_number.
      one.add(
          "round_trips_per_copy_per_second",
          c.round_trips ? json_number(round_trip_rate(*c.round_trips, copies, c.seconds)) : "null");
    }
    outcomes += std::string(k > 0 ? "," : "") + "\n    " + one.done();
  }
  return outcomes + (r.chains.empty() ? "]" : "\n  ]");
}

}  // namespace

double round_trip_rate(std::int64_t trips, std::size_t copies, double seconds) {
  // Written as a negation so that a NaN time is caught too, which seconds <= 0 would let through.
  // As an example, 12 trips by 4 copies in 30 seconds give 12 / 120 = 0.1.
  if (!(seconds > 0) || copies == 0) return std::nan("");
  return static_cast<double>(trips) / (static_cast<double>(copies) * seconds);
}

std::string json_command(const std::vector<std::string>& command) {
  std::vector<std::string> words;
  words.reserve(command.size());
  for (const std::string& word : command) words.push_back(json_string(word));
  return json_list(words);
}

// Call this on a fresh object, before adding anything else, for the head to come first. The object
// is returned so that further calls can be chained.
json_object& add_record_head(json_object& o, std::string_view mode, const std::string& version,
                             const std::vector<std::string>& command) {
  o.add("program", json_string("ombrel"));
  if (!mode.empty()) o.add("mode", json_string(mode));
  return o.add("version", json_string(version)).add("command", json_command(command));
}

std::string json_bounds(const walk_limits& limits, const std::string& indent) {
  json_object bounds(indent);
  bounds.add("max_degree", json_bound(limits.max_degree));
  bounds.add("max_parents", json_bound(limits.max_parents));
  bounds.add("max_edges", json_bound(limits.max_edges));
  return bounds.done();
}

std::string run_record_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                                 std::optional<std::uint32_t> task_chain) {
  return per_chain_file_name(path, "Run.n", n, n_its, task_chain, ".json");
}

// r.job must be set, as it is dereferenced at once. The same function serves the record of a run
// still going on: finished and exit_status are then null, and chain_results is an empty array.
std::string run_record_text(const run_record& r) {
  const sampling_job& job = *r.job;
  json_object o("");
  add_record_head(o, "", r.version, r.command);
  o.add("n_vars", std::to_string(job.n_vars));
  o.add("n_its", std::to_string(job.n_its));
  o.add("n_samples", std::to_string(job.n_samples));
  o.add("path", json_string(job.path));
  o.add("seed", std::to_string(job.seed));
  o.add("seed_drawn", json_bool(r.seed_drawn));
  std::vector<std::string> chains;
  // The numbers count up from first_chain: with first_chain 5 and 3 chains the list is 5, 6, 7.
  for (std::uint32_t k = 0; k < job.chains; ++k)
    chains.push_back(std::to_string(job.first_chain + k));
  o.add("chains", json_list(chains));
  o.add("chains_named", json_bool(job.name_chains));
  o.add("verify", json_bool(job.verify));
  o.add("trace", json_bool(job.trace));
  // Switching samples off takes precedence over the choice of format, so digraph6 is looked at
  // only when samples are written.
  o.add("samples", json_string(!job.samples ? "none" : job.digraph6 ? "digraph6" : "rnet"));
  o.add("resume", json_bool(job.resume));
  o.add("bounds", json_bounds(job.limits, "  "));
  o.add("edge_weight", json_number(job.limits.edge_weight));
  o.add("anneal", json_bool(job.anneal));
  // The null is what tells read_run_record that there was no replica exchange; it then leaves
  // copies at 0.
  o.add("replicas", job.replicas.on() ? replicas_text(job, r.ladder_by) : "null");
  o.add("start", r.start_file.empty() ? "null" : json_string(r.start_file));
  o.add("files", files_text(job));
  o.add("started", json_string(r.started));
  o.add("finished", r.finished.empty() ? "null" : json_string(r.finished));
  o.add("exit_status", r.exit_status ? std::to_string(*r.exit_status) : "null");
  o.add("chain_results", chain_results_text(r));
  return o.done() + "\n";
}

namespace {

// A whole number within [lo, hi] at `key` of `o`, or a bound: null for none.
bool whole(const json_value& o, std::string_view key, double lo, double hi, bool null_is_none,
           std::int64_t& out, std::string& error) {
  const json_value* v = o.find(key);
  // Null passes only where the caller allows it, and a key that is absent is an error even then,
  // so a bound left out is not mistaken for no bound.
  if (v != nullptr && null_is_none && v->what == json_value::kind::null) {
    out = -1;
    return true;
  }
  // The range is checked before the cast below, because converting a double too large for
  // std::int64_t is undefined; the largest hi in use, 1e18, fits. The comparison with floor
  // refuses fractions such as 2.5.
  if (v == nullptr || v->what != json_value::kind::number || v->number < lo || v->number > hi ||
      v->number != std::floor(v->number)) {
    error = '"';
    error += key;
    error += "\" is missing or not a whole number";
    return false;
  }
  out = static_cast<std::int64_t>(v->number);
  return true;
}

}  // namespace

recorded_walk read_run_record(const std::string& name) {
  recorded_walk r;
  std::string text;
  std::string& error = r.error;
  {
    // Binary mode keeps the bytes as they are in the file, and the block closes the file before
    // the parsing starts.
    std::ifstream in(name, std::ios::binary);
    if (!in) {
      error = std::string("cannot be read: ") + std::strerror(errno);
      return r;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  json_value record;
  if (!read_json(text, record, error)) return r;
  const json_value* program = record.find("program");
  if (record.what != json_value::kind::object || program == nullptr || program->text != "ombrel") {
    error = "not the record of a run of ombrel";
    return r;
  }
  std::int64_t v = 0;
  // The largest std::int32_t, so that the casts of n_vars and n_its below cannot lose anything.
  constexpr double largest = 2147483647;
  if (!whole(record, "n_vars", 1, largest, false, v, error)) return r;
  r.n_vars = static_cast<std::int32_t>(v);
  if (!whole(record, "n_its", 0, largest, false, v, error)) return r;
  r.n_its = static_cast<std::int32_t>(v);
  const json_value* bounds = record.find("bounds");
  if (bounds == nullptr || bounds->what != json_value::kind::object ||
      !whole(*bounds, "max_degree", 0, 1e18, true, r.limits.max_degree, error) ||
      !whole(*bounds, "max_parents", 0, 1e18, true, r.limits.max_parents, error) ||
      !whole(*bounds, "max_edges", 0, 1e18, true, r.limits.max_edges, error)) {
    // An empty error here means that whole was never called, so the object itself is absent or of
    // another kind; otherwise the message about the bad member is kept.
    if (error.empty()) error = "\"bounds\" is missing";
    return r;
  }
  const json_value* weight = record.find("edge_weight");
  if (weight == nullptr || weight->what != json_value::kind::number || !(weight->number > 0)) {
    error = "\"edge_weight\" is missing or not above 0";
    return r;
  }
  r.limits.edge_weight = weight->number;
  const json_value* anneal = record.find("anneal");
  // A record without this member reads as not annealed rather than as an error.
  r.anneal = anneal != nullptr && anneal->boolean;
  const json_value* replicas = record.find("replicas");
  // Null or absent means a plain walk. When there is an object, both members are required, with at
  // least 2 copies, since an exchange needs a pair.
  if (replicas != nullptr && replicas->what == json_value::kind::object) {
    std::int64_t copies = 0;
    if (!whole(*replicas, "copies", 2, 1e6, false, copies, error) ||
        !whole(*replicas, "swap_every", 1, 1e18, false, r.swap_every, error)) {
      return r;
    }
    r.copies = static_cast<std::size_t>(copies);
  }
  return r;
}
