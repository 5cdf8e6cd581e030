#include "stats/report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "diagnostics/autocorrelation.h"
#include "formats/files.h"
#include "stats/analysis.h"
#include "stats/output.h"
#include "stats/plot.h"
#include "stats/run_files.h"
#include "stats/run_settings.h"
#include "stats/series.h"

namespace {

// With several runs, each picture is named by its run: ".n7.i2000", or
// ".n7.independent" for independent runs of several spacings combined.
std::string plot_name(const std::string& name, std::int32_t n, std::int32_t n_its, bool mixed,
                      bool several) {
  if (!several) return name;
  const std::string tag = ".n" + std::to_string(n) +
                          (mixed ? std::string(".independent") : ".i" + std::to_string(n_its));
  if (name.ends_with(".svg")) return name.substr(0, name.size() - 4) + tag + ".svg";
  return name + tag;
}

// The SVG of the trace and autocorrelation of edges, arrows and lines.
std::string plot_text(const run_analysis& a, const std::vector<chain_series>& chains) {
  plot_frame frame;
  frame.title = std::to_string(a.n) + " nodes, " + spacing_text(a) + ", " +
                std::to_string(chains.size()) + (chains.size() == 1 ? " chain" : " chains") +
                "; autocorrelation after a burn-in of " + std::to_string(a.burn_in) + " samples";
  frame.iterations_per_sample =
      a.spacings.empty() ? a.n_its : std::numeric_limits<double>::quiet_NaN();
  frame.burn_in = a.burn_in;
  std::vector<plotted_measure> measures;
  for (const std::string_view wanted : {"edges", "arrows", "lines"}) {
    plotted_measure p;
    p.name = std::string(wanted);
    std::size_t m = 0;
    while (measure_names[m] != wanted) ++m;
    for (const chain_series& c : chains) {
      p.values.push_back(c.values[m]);
      const auto first =
          c.values[m].begin() + std::min<std::ptrdiff_t>(a.burn_in, std::ssize(c.values[m]));
      p.acf.push_back(autocorrelation(std::vector<double>(first, c.values[m].end())));
    }
    measures.push_back(std::move(p));
  }
  for (const chain_series& c : chains) frame.chain_names.push_back(c.label);
  return plot_svg(frame, measures);
}

// Writes an output whole (a temporary name, then the rename), as ombrel
// writes its files: a failure leaves no cut file; true when it worked.
// A name that is no regular file (/dev/stdout, /dev/full, a FIFO) is
// written in place: renaming over it would replace the device itself.
bool write_output(const std::string& name, const std::string& text, std::ostream& err) {
  struct stat st {};
  if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = 0;
    std::FILE* file = S_ISDIR(st.st_mode) ? nullptr : std::fopen(name.c_str(), "wb");
    bool good = file != nullptr;
    if (S_ISDIR(st.st_mode)) errno = EISDIR;
    if (good) {
      good = std::fwrite(text.data(), 1, text.size(), file) == text.size();
      good = std::fflush(file) == 0 && good;
      good = std::fclose(file) == 0 && good;
    }
    if (good) return true;
    err << "ombrel-stats: cannot write " << name << ": " << std::strerror(errno != 0 ? errno : EIO)
        << std::endl;
    return false;
  }
  const file_result r = write_whole_file(name, text);
  if (r.ok()) return true;
  err << "ombrel-stats: cannot write " << name << ": " << std::strerror(r.error) << std::endl;
  return false;
}

// The files of every run found: samples, traces, records, exchange rates.
std::vector<std::string> input_files(const gathered& found) {
  std::vector<std::string> files;
  for (const run_files& run : found.runs) {
    for (const auto& [key, chain] : run.chains) {
      for (const std::string* name : {&chain.trace, &chain.digraph6, &chain.exchange}) {
        if (!name->empty()) files.push_back(*name);
      }
      for (const auto& [number, name] : chain.samples) files.push_back(name);
    }
    files.insert(files.end(), run.records.begin(), run.records.end());
    for (const auto& [origin, name] : run.independent_records) files.push_back(name);
  }
  return files;
}

// The input that `output` names too (the same file, by device and inode,
// under any name), or "" when it names none.
std::string same_as_input(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat out {};
  if (stat(output.c_str(), &out) != 0) return {};
  for (const std::string& input : inputs) {
    struct stat in {};
    if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      return input;
    }
  }
  return {};
}

// The chains of a run that hold rows, each once: a chain whose trace has
// the very rows of another (a plain run and chain 0 of one seed) is left
// out, and said so in `notes`, as is a trace without rows.
std::vector<chain_series> distinct_chains(std::vector<loaded_chain> loaded,
                                          std::vector<std::string>& notes) {
  std::vector<chain_series> chains;
  std::vector<std::uint64_t> digests;
  for (loaded_chain& c : loaded) {
    if (c.series.sample.empty()) {
      if (c.problems.empty()) notes.push_back(c.series.label + ": its trace holds no sample");
      continue;
    }
    bool copy = false;
    for (std::size_t k = 0; k < chains.size() && !copy; ++k) {
      if (c.digest != 0 && digests[k] == c.digest && chains[k].sample == c.series.sample &&
          chains[k].values == c.series.values) {
        notes.push_back(c.series.label + " holds the very rows of " + chains[k].label +
                        " (the same seed and chain): counted once");
        copy = true;
      }
    }
    if (copy) continue;
    digests.push_back(c.digest);
    chains.push_back(std::move(c.series));
  }
  return chains;
}

// The report an output names may be neither one of the inputs, which
// writing it would destroy, nor a file a run writes or reads back (its
// record, checkpoint, samples), given or not: refused before anything is
// read or written. "" or the problem.
std::string refused_output(const report_files& rq, const gathered& found) {
  const std::vector<std::string> inputs = input_files(found);
  std::vector<std::pair<std::string, std::string>> outputs;  // option, file
  if (rq.csv) outputs.emplace_back("--csv", *rq.csv);
  if (rq.json) outputs.emplace_back("--json", *rq.json);
  if (rq.plot) {
    for (const run_files& run : found.runs) {
      outputs.emplace_back("--plot", plot_name(*rq.plot, run.n, run.n_its, spacings_differ(run),
                                               found.runs.size() > 1));
    }
  }
  for (const auto& [option, file] : outputs) {
    std::string message = option;
    message.append(" ").append(file);
    if (const std::string input = same_as_input(file, inputs); !input.empty()) {
      return message.append(" is the input ")
          .append(input)
          .append(", which writing it would destroy");
    }
    if (is_run_file_name(file)) {
      return message.append(
          " is named as a run's own file (samples, trace, record or checkpoint): give the "
          "report another name");
    }
  }
  return {};
}

// Every chain of the run, each with its label; a chain whose files are
// damaged is named on standard error and skipped (status 1).
std::vector<loaded_chain> load_chains(const run_files& run, const run_settings& settings,
                                      int& status, std::ostream& err) {
  std::vector<loaded_chain> loaded;
  for (const auto& [key, files] : run.chains) {
    loaded.push_back(load_chain(files, key.chain, run.n, n_its_of(run, key)));
    loaded_chain& c = loaded.back();
    c.series.label = chain_label(run, key);
    // A chain that holds other samples than its record says it wrote is
    // damaged (a line lost, added or repeated): not a chain to judge.
    const auto expected = settings.expected_samples.find(key);
    if (c.problems.empty() && expected != settings.expected_samples.end() &&
        std::ssize(c.series.sample) != expected->second) {
      c.problems.push_back(c.series.label + ": " + std::to_string(c.series.sample.size()) +
                           " samples, but the run's record says it wrote " +
                           std::to_string(expected->second));
      c.series.sample.clear();
    }
    for (const std::string& p : c.problems) {
      err << "ombrel-stats: " << p << " (skipped)" << std::endl;
      status = 1;
    }
  }
  return loaded;
}

// The analysis of one run with what its settings add to it; none when no
// chain of it holds a sample (said so on standard error).
std::optional<run_analysis> analyse_run(const run_files& run, const run_settings& settings,
                                        std::vector<loaded_chain> loaded, std::int64_t burn_in,
                                        std::vector<chain_series>& chains, std::ostream& err) {
  std::vector<std::string> notes;
  chains = distinct_chains(std::move(loaded), notes);
  if (chains.empty()) {
    for (const std::string& note : notes) {
      err << "ombrel-stats: note: " << run.n << " nodes, "
          << (spacings_differ(run) ? std::string("independent runs of several spacings")
                                   : std::to_string(run.n_its) + " iterations")
          << ": " << note << std::endl;
    }
    return std::nullopt;
  }
  analysis_setup setup;
  setup.walk_note = settings.walk_note;
  setup.independent = settings.independent;
  setup.target_known = settings.target_known;
  run_analysis a = analyse(run.n, run.n_its, chains, burn_in, setup);
  a.replicas = settings.copies;
  a.start = settings.start;
  if (run.origins.size() > 1) {
    notes.push_back("the chains of " + std::to_string(run.origins.size()) +
                    " folders or prefixes are combined, each a chain of its own");
  }
  notes.insert(notes.begin(), run.notes.begin(), run.notes.end());
  a.notes.insert(a.notes.begin(), notes.begin(), notes.end());
  a.notes.insert(a.notes.begin(), settings.notes.begin(), settings.notes.end());
  a.warnings.insert(a.warnings.end(), settings.warnings.begin(), settings.warnings.end());
  return a;
}

// Writes the CSV and JSON reports once every run is analysed; a report
// lost on its way out (a full disk, /dev/full), or none at all, is a
// failure. Returns the exit status, `status` so far.
int finish_reports(const report_files& rq, const std::string& csv,
                   const std::vector<run_analysis>& analyses, int status, std::ostream& out,
                   std::ostream& err) {
  if (rq.csv && !write_output(*rq.csv, csv, err)) status = 1;
  if (rq.json) {
    std::ostringstream json;
    write_json(json, analyses);
    if (!write_output(*rq.json, json.str(), err)) status = 1;
  }
  out.flush();
  if (!out) {
    err << "ombrel-stats: cannot write the report to the standard output: "
        << std::strerror(errno != 0 ? errno : EIO) << std::endl;
    status = 1;
  }
  if (analyses.empty()) {
    err << "ombrel-stats: no run could be read" << std::endl;
    return 1;
  }
  return status;
}

}  // namespace

report_outcome report_runs(const std::vector<std::string>& paths, const walk_limits& limits,
                           bool given_limits, std::int64_t burn_in, const report_files& files,
                           std::ostream& out, std::ostream& err) {
  report_outcome r;
  const gathered found = gather_runs(paths);
  for (const std::string& p : found.problems) {
    err << "ombrel-stats: " << p << std::endl;
    r.status = 1;
  }
  if (found.runs.empty()) {
    err << "ombrel-stats: no run found" << std::endl;
    r.status = 1;
    return r;
  }
  r.refused = refused_output(files, found);
  if (!r.refused.empty()) {
    r.status = 2;
    return r;
  }
  const bool several = found.runs.size() > 1;
  std::ostringstream csv;
  if (files.csv) write_csv_header(csv);
  for (const run_files& run : found.runs) {
    const run_settings settings = settings_of(run, limits, given_limits);
    if (!settings.error.empty()) {
      err << "ombrel-stats: " << settings.error << std::endl;
      if (settings.usage) {
        r.status = 2;
        return r;
      }
      r.status = 1;
      continue;
    }
    std::vector<chain_series> chains;
    const std::optional<run_analysis> a =
        analyse_run(run, settings, load_chains(run, settings, r.status, err), burn_in, chains, err);
    if (!a) continue;
    if (!r.analyses.empty()) out << '\n';
    print_report(out, *a);
    if (files.csv) write_csv_rows(csv, *a, chains);
    if (files.plot &&
        !write_output(plot_name(*files.plot, a->n, a->n_its, !a->spacings.empty(), several),
                      plot_text(*a, chains), err)) {
      r.status = 1;
    }
    r.analyses.push_back(*a);
  }
  r.status = finish_reports(files, csv.str(), r.analyses, r.status, out, err);
  r.reported = true;
  return r;
}
