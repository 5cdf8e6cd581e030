/*
 * Builds the text of a finished or stopped count's two outputs, a JSON record and a CSV table of
 * histograms, and the names of both files. Nothing is computed or written to disk here: the
 * figures come ready in the structs and the text goes back to the caller. For the table the caller
 * takes the header once and then appends one histogram after another to the same string.
 */
#include "formats/count_record.h"

#include <cmath>

#include "formats/json_writer.h"
#include "formats/run_record.h"

namespace {

// Keeps the order of `v`, which carries meaning: the place in the list is the copy or the number
// of edges. An empty vector gives an empty list.
std::string numbers(const std::vector<double>& v) {
  std::vector<std::string> items;
  items.reserve(v.size());
  for (const double x : v) items.push_back(json_number(x));
  return json_list(items);
}

// Used for both kinds of graph, so that a field added here appears under "dag_models" and
// "undirected" alike.
std::string share_text(const share_figures& s) {
  json_object o("  ");
  o.add("log_exact_count", json_number(s.log_exact_count))
      .add("log_share", json_number(s.log_share))
      .add("sampled", json_number(s.sampled))
      .add("sampled_low", json_number(s.sampled_low))
      .add("sampled_high", json_number(s.sampled_high))
      .add("hits", json_number(s.hits))
      .add("draws", json_number(s.draws))
      .add("effective_draws", json_number(s.effective_draws))
      .add("route_log_count", json_number(s.route_log_count))
      .add("route_log_count_se", json_number(s.route_log_count_se))
      .add("agreement", json_number(s.agreement));
  return o.done();
}

}  // namespace

// Like the checkpoint's name, a prefix and the number of variables: "run/" and 7 give
// "run/Count.n7.json".
std::string count_record_name(const std::string& path, std::int32_t n) {
  return path + "Count.n" + std::to_string(n) + ".json";
}

std::string count_histograms_name(const std::string& path, std::int32_t n) {
  return path + "Count.n" + std::to_string(n) + ".histograms.csv";
}

std::string count_record_text(const count_record& r) {
  json_object o;
  // Most whole numbers pass through double, which is exact up to 2^53; the limit of iterations is
  // written from the integer itself and keeps all its digits. A limit of 0 means none, so both
  // limits become null and are not mistaken for a run of no length. The iterations of a round are
  // copied into doubles only to share numbers().
  add_record_head(o, "count", r.version, r.command)
      .add("n", json_number(static_cast<double>(r.n)))
      .add("seed", json_number(static_cast<double>(r.seed)))
      .add("chains", json_number(static_cast<double>(r.chains)))
      .add("threads", json_number(static_cast<double>(r.threads)))
      .add("max_iterations",
           r.max_iterations > 0 ? std::to_string(r.max_iterations) : std::string("null"))
      .add("max_seconds", json_number(r.max_seconds > 0 ? r.max_seconds : NAN))
      .add("resume", json_bool(r.resume))
      .add("turns_from_round", json_number(static_cast<double>(r.turns_from_round)))
      .add("status", json_string(r.status))
      .add("method", json_string(r.method))
      .add("log_count", json_number(r.log_count))
      .add("log_count_se", json_number(r.log_count_se))
      .add("log_count_low", json_number(r.log_count_low))
      .add("log_count_high", json_number(r.log_count_high))
      .add("stepping_stone_log_count", json_number(r.stepping_stone_log_count))
      .add("stepping_stone_log_count_se", json_number(r.stepping_stone_log_count_se))
      .add("target_se", json_number(r.target_se))
      .add("weights", numbers(r.weights))
      .add("swap_every", json_number(static_cast<double>(r.swap_every)))
      .add("round_iterations",
           numbers(std::vector<double>(r.round_iterations.begin(), r.round_iterations.end())))
      .add("exchange_rates", numbers(r.exchange_rates))
      .add("warmed_up", json_bool(r.warmed_up))
      .add("warm_up_rounds", json_number(static_cast<double>(r.warm_up_rounds)))
      .add("warm_up_max_rhat", json_number(r.warm_up_max_rhat))
      .add("warm_up_min_ess", json_number(r.warm_up_min_ess))
      .add("tau_rounds", json_number(r.tau_rounds))
      .add("sample_rounds", json_number(static_cast<double>(r.sample_rounds)))
      .add("error_groups", json_number(static_cast<double>(r.error_groups)))
      .add("first_edges", json_number(static_cast<double>(r.first_edges)))
      .add("log_graphs_by_edges", numbers(r.log_graphs))
      .add("log_graphs_by_edges_se", numbers(r.log_graphs_se))
      .add("anchor_edges", json_number(static_cast<double>(r.anchor_edges)))
      .add("anchor_graphs_by_edges", numbers(r.anchor_graphs))
      .add("dag_models", share_text(r.dag_models))
      .add("undirected", share_text(r.undirected))
      .add("seconds", json_number(r.seconds));
  return o.done() + "\n";
}

// The columns must stay in the order in which append_histogram_lines writes them.
std::string count_histograms_header() { return "chain,block,copy,weight,edges,samples\n"; }

// `h.samples` must point to a vector, as it is used without a test; it is only read during the
// call.
void append_histogram_lines(std::string& text, const histogram_lines& h) {
  // The four columns shared by all lines of this histogram, put together once.
  const std::string lead = std::to_string(h.chain) + "," + std::to_string(h.block) + "," +
                           std::to_string(h.copy) + "," + json_number(h.weight) + ",";
  for (std::size_t k = 0; k < h.samples->size(); ++k) {
    const double c = (*h.samples)[k];
    // Samples 2, 0, 5 from 3 edges on give lines for 3 and 5 edges and none for 4, so a reader of
    // the table must take an absent number of edges as 0.
    if (c == 0) continue;
    text += lead;
    text += std::to_string(h.first_edges + static_cast<std::int64_t>(k));
    text += ',';
    text += json_number(c);
    text += '\n';
  }
}
