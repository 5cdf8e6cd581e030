#include "formats/replica_checkpoint.h"

#include "formats/checkpoint_lines.h"
#include "formats/walkable.h"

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

// The graph whose rows stand on lines first .. first + n - 1, walkable and
// within the bounds.
bool read_copy_graph(const line_source& lines, std::size_t first, const sampling_job& job,
                     bit_graph& g, std::string& error) {
  if (!read_graph(lines, first, job.n_vars, g, error) || !check_walkable(g, first, error)) {
    return false;
  }
  if (const std::string bound = broken_bound(g, job.limits); !bound.empty()) {
    std::string what = "the graph (lines ";
    what += std::to_string(first);
    what += " to ";
    what += std::to_string(first + static_cast<std::size_t>(job.n_vars) - 1);
    what += ") breaks --";
    what += bound;
    error = at_line(first, what);
    return false;
  }
  return true;
}

}  // namespace

std::string replica_checkpoint_text(const sampling_job& job, std::optional<std::uint32_t> chain,
                                    const replica_position& at, const replica_record& record) {
  std::string text(replica_checkpoint_format);
  text += '\n';
  const auto line = [&text](std::string_view item) {
    text += item;
    text += '\n';
  };
  text += run_arguments_text(job, chain);
  line(ladder_text(job.replicas.weights));
  line(std::to_string(job.replicas.swap_every));
  line(std::to_string(at.next_sample));
  line(std::to_string(at.done));
  line(std::to_string(at.since_round));
  line(at.odd_round ? "1" : "0");
  line(shortest(at.elapsed));
  line(generator_text(record.exchange_stream));
  for (std::size_t i = 0; i < record.tried.size(); ++i) {
    line(std::to_string(record.tried[i]));
    line(std::to_string(record.swapped[i]));
  }
  for (std::size_t c = 0; c < record.graphs.size(); ++c) {
    line(std::to_string(record.accepted[c]));
    line(generator_text(record.streams[c]));
    text += graph_text(record.graphs[c]);
  }
  return sealed(std::move(text));
}

replica_checkpoint_read read_replica_checkpoint(const std::string& name, const sampling_job& job,
                                                std::optional<std::uint32_t> chain) {
  replica_checkpoint_read r;
  std::string& error = r.error;
  std::string text;
  if (!read_sealed(name, replica_checkpoint_format, checkpoint_size_limit(job), text, error)) {
    return r;
  }
  const line_source lines(text);
  std::string_view line;
  if (!lines.get(1, line, error)) return r;
  if (line != replica_checkpoint_format) {
    std::string what = "expected ";
    what += quoted(replica_checkpoint_format);
    what += ", found ";
    what += quoted(line);
    error = at_line(1, what);
    return r;
  }
  const std::int64_t swap_every = job.replicas.swap_every;
  if (!read_run_arguments(lines, job, chain, error) ||
      !read_same(lines, 12, "the ladder", ladder_text(job.replicas.weights), error) ||
      !read_same(lines, 13, "--swap-every", std::to_string(swap_every), error)) {
    return r;
  }
  replica_position& at = r.at;
  std::int64_t odd = 0;
  if (!read_count(lines, 14, "next sample", 1, std::int64_t{job.n_samples} + 1, at.next_sample,
                  error) ||
      !read_count(lines, 15, "iterations done", 0,
                  at.next_sample > job.n_samples ? 0 : job.n_its, at.done, error) ||
      !read_count(lines, 16, "iterations since the last exchanges", 0, swap_every - 1,
                  at.since_round, error) ||
      !read_count(lines, 17, "pairs of the next exchanges (0 or 1)", 0, 1, odd, error)) {
    return r;
  }
  at.odd_round = odd == 1;
  // Rounds fall every swap_every iterations, across samples, and alternate
  // their pairs: both follow from the iterations done.
  const std::int64_t walked = (at.next_sample - 1) * job.n_its + at.done;
  const std::int64_t rounds = walked / swap_every;
  if (at.since_round != walked % swap_every) {
    error = at_line(16, "iterations since the last exchanges: " + std::to_string(walked) +
                            " iterations done give " + std::to_string(walked % swap_every) +
                            ", not " + std::to_string(at.since_round));
    return r;
  }
  if (at.odd_round != (rounds % 2 == 1)) {
    error = at_line(17, "pairs of the next exchanges: after " + std::to_string(rounds) +
                            " rounds they are " + (rounds % 2 == 1 ? "1" : "0"));
    return r;
  }
  if (!read_seconds(lines, 18, at.elapsed, error) ||
      !read_generator(lines, 19, r.record.exchange_stream, error)) {
    return r;
  }
  const std::size_t copies = job.replicas.weights.size();
  replica_record& record = r.record;
  record.tried.assign(copies - 1, 0);
  record.swapped.assign(copies - 1, 0);
  std::size_t number = first_pair_line;
  for (std::size_t i = 0; i + 1 < copies; ++i) {
    if (!read_count(lines, number, pair_text("exchanges proposed", i), 0, rounds,
                    record.tried[i], error) ||
        !read_count(lines, number + 1, pair_text("exchanges accepted", i), 0, record.tried[i],
                    record.swapped[i], error)) {
      return r;
    }
    number += 2;
  }
  record.accepted.assign(copies, 0);
  record.streams.resize(copies);
  record.graphs.resize(copies);
  for (std::size_t c = 0; c < copies; ++c) {
    if (!read_count(lines, number, copy_text("accepted moves", c), 0, walked,
                    record.accepted[c], error) ||
        !read_generator(lines, number + 1, record.streams[c], error) ||
        !read_copy_graph(lines, number + 2, job, record.graphs[c], error)) {
      return r;
    }
    number += 2 + static_cast<std::size_t>(job.n_vars);
  }
  if (lines.count() >= number) {
    std::string what = "more lines than the ";
    what += std::to_string(copies);
    what += " copies of the ladder";
    error = at_line(number, what);
  }
  return r;
}
