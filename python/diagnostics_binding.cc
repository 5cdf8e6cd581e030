// ombrel-stats in this process: its reports on a run's files, and its
// analysis of chains held in memory (a Run of the package), the same
// figures, verdict and JSON as the program gives on their files.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bindings.h"
#include "cli/command_line.h"
#include "cli/options.h"
#include "cli/pages.h"
#include "cli/stats_program.h"
#include "cli/walk_options.h"
#include "stats/analysis.h"
#include "stats/output.h"
#include "stats/report.h"
#include "stats/run_files.h"
#include "stats/run_settings.h"

namespace py = pybind11;

namespace {

// One chain: its label, its sample numbers, its measures by name and the
// iterations between its samples (independent runs of other spacings
// combined keep each chain's own).
using chain_arg = std::tuple<std::string, std::vector<std::int64_t>, py::dict, std::int32_t>;

chain_series series_of(const chain_arg& chain) {
  const auto& [label, sample, measures, n_its] = chain;
  chain_series s;
  s.label = label;
  s.sample = sample;
  s.n_its = n_its;
  for (std::size_t m = 0; m < measure_count; ++m) {
    const py::str name{std::string(measure_names[m])};
    if (!measures.contains(name)) {
      throw py::value_error(label + ": no measure " + std::string(measure_names[m]));
    }
    s.values[m] = measures[name].cast<std::vector<double>>();
    if (s.values[m].size() != sample.size()) {
      throw py::value_error(label + ": " + std::string(measure_names[m]) + " has " +
                            std::to_string(s.values[m].size()) + " values for " +
                            std::to_string(sample.size()) + " samples");
    }
  }
  return s;
}

// The JSON ombrel-stats --json writes for the chains of one run of n nodes
// and n_its iterations between samples (0 where the chains' own differ), with its records (run records and
// independent records, files on disk) and the program's options `options`
// (walk bounds and weight; burn_in -1 for the program's default).
std::string analyse_chains(std::int32_t n, std::int32_t n_its,
                           const std::vector<chain_arg>& chains, std::int64_t burn_in,
                           const std::vector<std::string>& options,
                           const std::vector<std::string>& run_records,
                           const std::vector<std::string>& independent_records) {
  std::vector<const char*> argv{"ombrel-stats"};
  for (const std::string& o : options) argv.push_back(o.c_str());
  const command_line cl = read_command_line(static_cast<int>(argv.size()), argv.data(),
                                            accepted_options(stats_page()));
  walk_limits limits;
  std::string error = cl.error;
  if (error.empty()) error = read_walk_limits(cl, limits);
  if (!error.empty()) throw py::value_error(error);
  bool given_limits = false;
  for (const option_spec& o : walk_option_specs) given_limits |= cl.has(o.name);

  run_files run;
  run.n = n;
  run.n_its = n_its;
  run.origins = {""};
  // Independent runs of other spacings read together: the record copied is
  // the first run's, whose chains come first, and is held to their spacing.
  if (n_its == 0 && !chains.empty()) run.origin_n_its = {std::get<3>(chains.front())};
  for (const std::string& r : run_records) {
    run.records.push_back(r);
    run.run_records.emplace_back(0, r);
  }
  for (const std::string& r : independent_records) run.independent_records.emplace_back(0, r);
  const run_settings settings = settings_of(run, limits, given_limits);
  if (!settings.error.empty()) throw py::value_error(settings.error);

  std::vector<chain_series> series;
  series.reserve(chains.size());
  for (const chain_arg& c : chains) series.push_back(series_of(c));
  analysis_setup setup;
  setup.walk_note = settings.walk_note;
  setup.independent = settings.independent;
  setup.target_known = settings.target_known;
  run_analysis a = analyse(n, n_its, series, burn_in, setup);
  a.replicas = settings.copies;
  a.start = settings.start;
  a.notes.insert(a.notes.begin(), settings.notes.begin(), settings.notes.end());
  a.warnings.insert(a.warnings.end(), settings.warnings.begin(), settings.warnings.end());
  std::ostringstream json;
  write_json(json, {a});
  return json.str();
}

// ombrel-stats on files: its command line `args` (options, then the paths)
// read and reported on as the program does, the table left out:
// (its exit status, the JSON it writes with --json or None where it writes
// none, what it says on standard error).
py::tuple report_files_of(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"ombrel-stats"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out;
  std::ostringstream err;
  report_outcome r;
  int status = 0;
  {
    const py::gil_scoped_release unlocked;
    status = stats_program(static_cast<int>(argv.size()), argv.data(), out, err, r);
  }
  py::object json = py::none();
  if (r.reported && r.refused.empty()) {
    std::ostringstream text;
    write_json(text, r.analyses);
    json = py::str(text.str());
  }
  return py::make_tuple(status, json, err.str());
}

}  // namespace

void bind_diagnostics(py::module_& m) {
  m.def("analyse_chains", &analyse_chains, py::arg("n"), py::arg("n_its"), py::arg("chains"),
        py::arg("burn_in"), py::arg("options"), py::arg("run_records"),
        py::arg("independent_records"),
        "ombrel-stats' JSON for chains held in memory: [(label, samples, {measure: values}, n_its)].");
  m.def("report_files", &report_files_of, py::arg("args"),
        "ombrel-stats on files, in this process: (exit status, its JSON or None, standard error).");
}
