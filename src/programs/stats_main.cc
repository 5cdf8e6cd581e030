// ombrel-stats: what the samples of a run say, and whether to trust them.
#include <algorithm>
#include <csignal>
#include <array>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/autocorrelation.h"
#include "cli/command_line.h"
#include "cli/walk_options.h"
#include "stats/analysis.h"
#include "stats/output.h"
#include "stats/plot.h"
#include "stats/run_files.h"
#include "stats/series.h"

namespace {

constexpr std::string_view usage_line =
    "usage: ombrel-stats [--burn-in K] [--json FILE] [--csv FILE] [--plot FILE.svg]\n"
    "                    [--max-degree D] [--max-parents P] [--max-edges M] [--edge-weight W]\n"
    "                    PATH...";

constexpr std::string_view help_text =
    R"(usage: ombrel-stats [--burn-in K] [--json FILE] [--csv FILE] [--plot FILE.svg]
                    [--max-degree D] [--max-parents P] [--max-edges M] [--edge-weight W]
                    PATH...

Reads the traces (ombrel --trace) or, without them, the sample files of runs
of ombrel, given as files or as folders holding them, and prints for every
measure of the samples its mean, standard deviation, Monte Carlo standard
error, bulk and tail effective sample size, rank-normalised split R-hat
across chains and autocorrelation time in iterations; says plainly when the
run is not good enough; and estimates the number of valid graphs on n nodes
with 95% intervals. Files are grouped into runs by their names (nodes,
iterations between samples, chain).

options:
  --burn-in K    drop the first K samples of every chain (default: the first
                 half, since the walk starts from the empty graph, far from
                 a typical one)
  --json FILE    write every figure to FILE as JSON
  --csv FILE     write the measures of every sample of every chain to FILE
  --plot FILE    draw the trace of edges, arrows and lines per chain and
                 their autocorrelation to FILE, an SVG picture (with several
                 runs: one file each, .n<n>.i<its> before .svg)
  --max-degree D, --max-parents P, --max-edges M, --edge-weight W
                 the bounds and weight the run was made with, as given to
                 ombrel (the trace does not record them): the samples are
                 then not uniform over all valid graphs, so no number of
                 valid graphs is estimated from them
  --help         show this text
  --version      show the version

Options may stand anywhere among the arguments, each at most once; -- ends
them.

exit status: 0 done, 1 a file could not be read (it is named and skipped) or
written, or no run was found, 2 bad command line
)";

constexpr std::array<option_spec, 4> own_options = {{{"--burn-in", "a number of samples"},
                                                     {"--json", "a file name"},
                                                     {"--csv", "a file name"},
                                                     {"--plot", "a file name"}}};

constexpr auto options = with_walk_options(own_options);

// "bounded (--max-degree 4) and weighted (--edge-weight 0.5)", or "" for
// the plain walk.
std::string walk_note(const command_line& cl, const walk_limits& limits) {
  std::string note;
  if (limits.bounded()) {
    note = "bounded (";
    bool first = true;
    for (const std::string_view name : {"--max-degree", "--max-parents", "--max-edges"}) {
      if (!cl.has(name)) continue;
      if (!first) note += ' ';
      first = false;
      note.append(name).append(" ").append(cl.value(name));
    }
    note += ')';
  }
  if (limits.edge_weight != 1.0) {
    if (!note.empty()) note += " and ";
    note.append("weighted (--edge-weight ").append(cl.value("--edge-weight")).append(")");
  }
  return note;
}

int fail_usage(const std::string& message) {
  std::cerr << "ombrel-stats: " << message << '\n' << usage_line << std::endl;
  return 2;
}

std::string plot_name(const std::string& name, const run_analysis& a, bool several) {
  if (!several) return name;
  const std::string tag = ".n" + std::to_string(a.n) + ".i" + std::to_string(a.n_its);
  if (name.ends_with(".svg")) return name.substr(0, name.size() - 4) + tag + ".svg";
  return name + tag;
}

bool write_plot(const std::string& name, const run_analysis& a,
                const std::vector<chain_series>& chains) {
  plot_frame frame;
  frame.title = std::to_string(a.n) + " nodes, " + std::to_string(a.n_its) +
                " iterations between samples, " + std::to_string(chains.size()) +
                (chains.size() == 1 ? " chain" : " chains") +
                "; autocorrelation after a burn-in of " + std::to_string(a.burn_in) + " samples";
  frame.iterations_per_sample = a.n_its;
  std::vector<plotted_measure> measures;
  for (const std::string_view wanted : {"edges", "arrows", "lines"}) {
    plotted_measure p;
    p.name = std::string(wanted);
    std::size_t m = 0;
    while (measure_names[m] != wanted) ++m;
    for (const chain_series& c : chains) {
      p.values.push_back(c.values[m]);
      const auto first = c.values[m].begin() + std::min<std::ptrdiff_t>(
                                                    a.burn_in, std::ssize(c.values[m]));
      p.acf.push_back(autocorrelation(std::vector<double>(first, c.values[m].end())));
    }
    measures.push_back(std::move(p));
  }
  for (const chain_series& c : chains) frame.chain_names.push_back(c.label);
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  file << plot_svg(frame, measures);
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f) a write fails, and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  const command_line cl = read_command_line(argc, argv, options);
  std::int64_t burn_in = -1;
  std::string error = cl.error;
  if (error.empty() && cl.has("--burn-in") &&
      !parse_integer(cl.value("--burn-in"), 0, 2147483647, burn_in)) {
    error = "invalid --burn-in '" + cl.value("--burn-in") +
            "': expected an integer from 0 to 2147483647";
  }
  walk_limits limits;
  if (error.empty()) error = read_walk_limits(cl, limits);
  if (!error.empty()) return fail_usage(error);
  if (serve_help_or_version(cl, "ombrel-stats", help_text, std::cout)) return 0;
  if (cl.positional.empty()) return fail_usage("give at least one PATH");

  int status = 0;
  const gathered found = gather_runs(cl.positional);
  for (const std::string& p : found.problems) {
    std::cerr << "ombrel-stats: " << p << std::endl;
    status = 1;
  }
  if (found.runs.empty()) {
    std::cerr << "ombrel-stats: no run found" << std::endl;
    return 1;
  }
  std::ofstream csv;
  if (cl.has("--csv")) {
    csv.open(cl.value("--csv"), std::ios::out | std::ios::trunc);
    if (!csv.is_open()) {
      std::cerr << "ombrel-stats: cannot write " << cl.value("--csv") << std::endl;
      return 1;
    }
    write_csv_header(csv);
  }
  std::vector<run_analysis> analyses;
  for (const run_files& run : found.runs) {
    std::vector<chain_series> chains;
    for (const auto& [key, files] : run.chains) {
      loaded_chain loaded = load_chain(files, key);
      for (const std::string& p : loaded.problems) {
        std::cerr << "ombrel-stats: " << p << " (skipped)" << std::endl;
        status = 1;
      }
      if (!loaded.series.sample.empty()) chains.push_back(std::move(loaded.series));
    }
    if (chains.empty()) continue;
    const run_analysis a = analyse(run.n, run.n_its, chains, burn_in, walk_note(cl, limits));
    if (!analyses.empty()) std::cout << '\n';
    print_report(std::cout, a);
    if (csv.is_open()) write_csv_rows(csv, a, chains);
    if (cl.has("--plot")) {
      const std::string name = plot_name(cl.value("--plot"), a, found.runs.size() > 1);
      if (!write_plot(name, a, chains)) {
        std::cerr << "ombrel-stats: cannot write " << name << std::endl;
        status = 1;
      }
    }
    analyses.push_back(a);
  }
  if (csv.is_open()) {
    csv.close();
    if (!csv) {
      std::cerr << "ombrel-stats: cannot write " << cl.value("--csv") << std::endl;
      status = 1;
    }
  }
  if (cl.has("--json")) {
    std::ofstream json(cl.value("--json"), std::ios::out | std::ios::trunc);
    write_json(json, analyses);
    json.close();
    if (!json) {
      std::cerr << "ombrel-stats: cannot write " << cl.value("--json") << std::endl;
      status = 1;
    }
  }
  if (analyses.empty()) {
    std::cerr << "ombrel-stats: no run could be read" << std::endl;
    return 1;
  }
  return status;
}
