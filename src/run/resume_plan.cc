#include "run/resume_plan.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "formats/chain_checkpoint.h"
#include "formats/checkpoint.h"
#include "formats/checkpoint_lines.h"
#include "formats/digraph6.h"
#include "formats/files.h"
#include "formats/trace.h"
#include "measures/measures.h"

namespace fs = std::filesystem;

namespace {

bool exists(const std::string& name) {
  std::error_code ec;
  return fs::exists(name, ec);
}

std::string chain_words(std::optional<std::uint32_t> chain, const char* what) {
  if (!chain) {
    std::string text(what);
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
  }
  return "Chain " + std::to_string(*chain) + ": " + what;
}

// The checkpoints under `path` (its folder, names beginning as its last
// part does) of runs other than `job`, at most a few.
std::vector<std::string> other_checkpoints(const sampling_job& job) {
  // path "out/run" names files "out/runCheckpoint.n...".
  const std::size_t slash = job.path.rfind('/');
  const std::string shown = slash == std::string::npos ? "" : job.path.substr(0, slash + 1);
  const std::string lead = job.path.substr(shown.size()) + "Checkpoint.n";
  std::vector<std::string> found;
  std::error_code ec;
  fs::directory_iterator it(shown.empty() ? fs::path(".") : fs::path(shown), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(lead) && name.ends_with(".txt") &&
        name.find(".writing.") == std::string::npos) {
      found.push_back(shown + name);
    }
  }
  std::sort(found.begin(), found.end());
  if (found.size() > 3) found.resize(3);
  return found;
}

// The digraph6 lines a resumed chain keeps, the `written` its checkpoint
// `c` counts: each is checked, and the last against the graph of a
// checkpoint taken at the end of its sample; with a trace, each line's
// measures against its row. "" or "FILE: what is wrong".
std::string kept_lines_problem(const sampling_job& job, const chain_names& files,
                               const chain_checkpoint& c, std::int64_t written) {
  const bool at_sample_end =
      written > 0 && (job.replicas.on() ? c.replica.at.done == 0 : c.plain.at.done == 0);
  const bit_graph* last = nullptr;
  if (at_sample_end) {
    last = job.replicas.on() ? (c.replica.graphs.empty() ? nullptr : &c.replica.graphs[0])
                             : &c.plain.graph;
  }
  std::string rows;
  std::string unread;
  if (job.trace && !checkpoint_lines::read_head(files.trace, static_cast<std::size_t>(written) + 1,
                                                longest_trace_line, rows, unread)) {
    return files.trace + ": " + unread;
  }
  std::size_t row_at = rows.find('\n') + 1;  // past the header
  const auto against_trace = [&](std::int64_t k, const bit_graph& g) -> std::string {
    if (!job.trace) return {};
    const std::size_t end = rows.find('\n', row_at);
    const std::string_view row(rows.data() + row_at, end - row_at);
    row_at = end + 1;
    if (const std::optional<std::string_view> measures = trace_row_measures(row);
        measures && *measures == trace_measures_text(measure(g))) {
      return {};
    }
    return "the measures of its graph are not those of row " + std::to_string(k) + " of " +
           files.trace + ": one of them was changed";
  };
  const std::string problem =
      kept_digraph6_problem(files.digraph6, job.n_vars, written, job.limits, last, against_trace);
  return problem.empty() ? problem : files.digraph6 + ": " + problem;
}

// A chain resumed from its checkpoint: the checkpoint read and checked
// whole, the part of its trace to keep and its digraph6 lines checked;
// `written` is set to the samples it counts. "" or "FILE: what is wrong".
std::string resume_from_checkpoint(const sampling_job& job, const chain_names& files,
                                   std::optional<std::uint32_t> named, chain_start& start,
                                   std::int64_t& written) {
  // Only the position is kept: the chain reads its checkpoint again when
  // it begins, so that no more than the chains running hold their graphs.
  const chain_checkpoint c = read_chain_checkpoint(files.checkpoint, job, named);
  if (!c.error.empty()) return files.checkpoint + ": " + c.error;
  start.from_checkpoint = true;
  if (job.trace) {
    const trace_cut cut = find_trace_cut(files.trace, c.next_sample - 1);
    if (!cut.error.empty()) return files.trace + ": " + cut.error;
    start.trace_bytes = cut.bytes;
  }
  written = c.next_sample - 1;
  if (job.samples && job.digraph6) return kept_lines_problem(job, files, c, written);
  return {};
}

// The run as a whole, once every chain is planned: refused when every
// chain is complete, or when none has a checkpoint of its own while the
// folder holds checkpoints of other arguments. "" or why.
std::string whole_run_problem(const sampling_job& job, std::uint32_t resumed,
                              std::uint32_t complete) {
  const chain_names first = chain_names_for(job.path, job.n_vars, job.n_its, job.file_chain(0));
  if (complete == job.chains) {
    return "every chain of this run is complete (" + first.summary +
           (job.chains > 1 ? " and the others" : "") +
           "): nothing to resume; remove its files to run it again";
  }
  if (resumed != 0 || complete != 0) return {};
  const std::vector<std::string> others = other_checkpoints(job);
  if (others.empty()) return {};
  std::string list;
  for (const std::string& o : others) list += (list.empty() ? "" : ", ") + o;
  return "no checkpoint of this run (" + first.checkpoint +
         "), but checkpoints of other arguments are there (" + list +
         "): resume with the arguments that made them (n_vars, n_its, --chains or "
         "--chain), or run without --resume";
}

}  // namespace

resume_plan plan_resume(const sampling_job& job) {
  resume_plan plan;
  plan.starts.resize(job.chains);
  if (!job.resume) return plan;
  std::uint32_t resumed = 0;
  std::uint32_t complete = 0;
  for (std::uint32_t index = 0; index < job.chains; ++index) {
    const std::optional<std::uint32_t> named = job.file_chain(index);
    const chain_names files = chain_names_for(job.path, job.n_vars, job.n_its, named);
    chain_start& start = plan.starts[index];
    std::int64_t written = 0;  // the samples the chain's files should hold
    if (exists(files.checkpoint)) {
      plan.error = resume_from_checkpoint(job, files, named, start, written);
      if (!plan.error.empty()) return plan;
      ++resumed;
      plan.notes.push_back(chain_words(named, "resumed from sample ") +
                           std::to_string(written + 1));
    } else if (exists(files.summary)) {
      // A chain that has written its summary has nothing left to walk;
      // walking it again would overwrite what it wrote.
      start.complete = true;
      written = job.n_samples;
      ++complete;
      plan.notes.push_back(chain_words(named, "complete (") + files.summary + "): left as it is");
    } else {
      plan.notes.push_back(chain_words(named, "no checkpoint: starting afresh"));
    }
    if (job.samples && !job.digraph6) {
      for (std::int64_t s = 1; s <= written; ++s) {
        if (!exists(files.sample(s))) plan.missing.push_back(files.sample(s));
      }
    }
  }
  plan.error = whole_run_problem(job, resumed, complete);
  return plan;
}
