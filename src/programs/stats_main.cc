// ombrel-stats: what the samples of a run say, and whether to trust them.
#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/autocorrelation.h"
#include "cli/command_line.h"
#include "cli/pages.h"
#include "cli/walk_options.h"
#include "stats/analysis.h"
#include "stats/output.h"
#include "stats/plot.h"
#include "stats/run_files.h"
#include "stats/run_settings.h"
#include "stats/series.h"

namespace {

int fail_usage(const std::string& message) {
  std::cerr << "ombrel-stats: " << message << '\n' << usage_text(stats_page()) << std::flush;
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
  frame.burn_in = a.burn_in;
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
  const command_line cl = read_command_line(argc, argv, accepted_options(stats_page()));
  std::int64_t burn_in = -1;
  std::string error = cl.error;
  if (error.empty() && cl.has("--burn-in") &&
      !parse_integer(cl.value("--burn-in"), 0, largest_count, burn_in)) {
    error = "invalid --burn-in '" + cl.value("--burn-in") +
            "': expected an integer from 0 to " + std::to_string(largest_count);
  }
  walk_limits limits;
  if (error.empty()) error = read_walk_limits(cl, limits);
  bool given_limits = false;
  for (const option_spec& o : walk_option_specs) given_limits |= cl.has(o.name);
  if (!error.empty()) return fail_usage(error);
  if (serve_help_or_version(cl, stats_page(), std::cout)) return 0;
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
      loaded_chain loaded = load_chain(files, run.n, key);
      for (const std::string& p : loaded.problems) {
        std::cerr << "ombrel-stats: " << p << " (skipped)" << std::endl;
        status = 1;
      }
      if (!loaded.series.sample.empty()) chains.push_back(std::move(loaded.series));
    }
    if (chains.empty()) continue;
    const run_settings settings = settings_of(run, limits, given_limits);
    if (!settings.error.empty()) {
      std::cerr << "ombrel-stats: " << settings.error << std::endl;
      if (settings.usage) return 2;
      status = 1;
      continue;
    }
    run_analysis a = analyse(run.n, run.n_its, chains, burn_in, settings.walk_note);
    a.replicas = settings.copies;
    a.notes.insert(a.notes.begin(), settings.notes.begin(), settings.notes.end());
    a.warnings.insert(a.warnings.end(), settings.warnings.begin(), settings.warnings.end());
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
