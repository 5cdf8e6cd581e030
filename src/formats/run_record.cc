#include "formats/run_record.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "formats/files.h"

namespace {

std::string json_number(double v) {
  if (!std::isfinite(v)) return "null";
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return {text, end};
}

std::string json_bound(std::int64_t bound) {
  return bound < 0 ? std::string("null") : std::to_string(bound);
}

std::string json_bool(bool b) { return b ? "true" : "false"; }

// "key": value, one to a line at `indent`.
class object_text {
 public:
  explicit object_text(std::string indent) : indent_(std::move(indent)) {}
  void add(const std::string& key, const std::string& value) {
    text_ += text_.empty() ? "{\n" : ",\n";
    text_ += indent_ + "  " + json_string(key) + ": " + value;
  }
  std::string done() const { return text_.empty() ? "{}" : text_ + "\n" + indent_ + "}"; }

 private:
  std::string indent_;
  std::string text_;
};

std::string chain_files_text(const sampling_job& job, std::uint32_t index) {
  const chain_names files =
      chain_names_for(job.path, job.n_vars, job.n_its, job.file_chain(index));
  object_text o("      ");
  if (job.samples) {
    o.add("samples", json_string(job.digraph6 ? files.digraph6 : files.sample_prefix + "<s>.rNet"));
  }
  o.add("summary", json_string(files.summary));
  if (job.trace) o.add("trace", json_string(files.trace));
  if (job.replicas.on()) o.add("exchange", json_string(files.exchange));
  o.add("checkpoint", json_string(files.checkpoint));
  return o.done();
}

}  // namespace

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string run_record_file_name(const std::string& path, std::int32_t n, std::int32_t n_its,
                                 std::optional<std::uint32_t> task_chain) {
  std::string name = path + "Run.n" + std::to_string(n) + ".i" + std::to_string(n_its);
  if (task_chain) name += ".chain" + std::to_string(*task_chain);
  return name + ".json";
}

std::string run_record_text(const run_record& r) {
  const sampling_job& job = *r.job;
  object_text o("");
  o.add("program", json_string("ombrel"));
  o.add("version", json_string(r.version));
  std::string command = "[";
  for (std::size_t k = 0; k < r.command.size(); ++k) {
    command += (k > 0 ? ", " : "") + json_string(r.command[k]);
  }
  o.add("command", command + "]");
  o.add("n_vars", std::to_string(job.n_vars));
  o.add("n_its", std::to_string(job.n_its));
  o.add("n_samples", std::to_string(job.n_samples));
  o.add("path", json_string(job.path));
  o.add("seed", std::to_string(job.seed));
  o.add("seed_drawn", json_bool(r.seed_drawn));
  std::string chains = "[";
  for (std::uint32_t k = 0; k < job.chains; ++k) {
    chains += (k > 0 ? ", " : "") + std::to_string(job.first_chain + k);
  }
  o.add("chains", chains + "]");
  o.add("chains_named", json_bool(job.name_chains));
  o.add("verify", json_bool(job.verify));
  o.add("trace", json_bool(job.trace));
  o.add("samples", json_string(!job.samples ? "none" : job.digraph6 ? "digraph6" : "rnet"));
  o.add("resume", json_bool(job.resume));
  object_text bounds("  ");
  bounds.add("max_degree", json_bound(job.limits.max_degree));
  bounds.add("max_parents", json_bound(job.limits.max_parents));
  bounds.add("max_edges", json_bound(job.limits.max_edges));
  o.add("bounds", bounds.done());
  o.add("edge_weight", json_number(job.limits.edge_weight));
  o.add("anneal", json_bool(job.anneal));
  if (job.replicas.on()) {
    object_text rep("  ");
    rep.add("copies", std::to_string(job.replicas.weights.size()));
    std::string ladder = "[";
    for (std::size_t k = 0; k < job.replicas.weights.size(); ++k) {
      ladder += (k > 0 ? ", " : "") + json_number(job.replicas.weights[k]);
    }
    rep.add("ladder", ladder + "]");
    rep.add("ladder_by", json_string(r.ladder_by));
    rep.add("swap_every", std::to_string(job.replicas.swap_every));
    o.add("replicas", rep.done());
  } else {
    o.add("replicas", "null");
  }
  o.add("start", r.start_file.empty() ? "null" : json_string(r.start_file));
  object_text files("  ");
  for (std::uint32_t k = 0; k < job.chains; ++k) {
    const std::optional<std::uint32_t> named = job.file_chain(k);
    files.add(named ? "chain " + std::to_string(*named) : "plain", chain_files_text(job, k));
  }
  o.add("files", files.done());
  o.add("started", json_string(r.started));
  o.add("finished", r.finished.empty() ? "null" : json_string(r.finished));
  o.add("exit_status", r.exit_status ? std::to_string(*r.exit_status) : "null");
  std::string outcomes = "[";
  for (std::size_t k = 0; k < r.chains.size(); ++k) {
    const chain_outcome& c = r.chains[k];
    object_text one("    ");
    one.add("chain", std::to_string(c.chain));
    one.add("state", json_string(c.state));
    one.add("samples", std::to_string(c.samples));
    one.add("iterations", std::to_string(c.iterations));
    one.add("accepted", std::to_string(c.accepted));
    one.add("acceptance", c.iterations > 0 ? json_number(static_cast<double>(c.accepted) /
                                                         static_cast<double>(c.iterations))
                                           : "null");
    one.add("seconds", json_number(c.seconds));
    outcomes += std::string(k > 0 ? "," : "") + "\n    " + one.done();
  }
  o.add("chain_results", outcomes + (r.chains.empty() ? "]" : "\n  ]"));
  return o.done() + "\n";
}
