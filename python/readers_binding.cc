// The core's readers and file names for Python: a run's files are found,
// named and refused by the very code the programs use, so that Python
// never takes a file the C++ readers refuse, nor names a file otherwise.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bindings.h"
#include "formats/count_record.h"
#include "formats/digraph6.h"
#include "formats/files.h"
#include "formats/independent_checkpoint.h"
#include "formats/independent_record.h"
#include "formats/input_file.h"
#include "formats/run_record.h"
#include "formats/sample_reader.h"
#include "formats/trace.h"
#include "formats/walkable.h"
#include "measures/measures.h"
#include "stats/run_files.h"
#include "stats/run_records.h"
#include "stats/series.h"

namespace py = pybind11;

namespace {

using matrices = py::array_t<std::uint8_t>;

// A record is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t largest_record = std::uintmax_t{1} << 24;
// Nodes a line decoded on its own may have: its length bounds its memory.
constexpr int most_decoded_nodes = 1 << 24;

[[noreturn]] void refuse(const std::string& name, const std::string& error) {
  throw py::value_error(name + ": " + error);
}

// Graphs on n nodes gathered as the rows of a (graphs, n, n) array.
class matrix_stack {
 public:
  explicit matrix_stack(int n) : n_(n) {}
  void add(const bit_graph& g) {
    for (int r = 0; r < n_; ++r) {
      for (int c = 0; c < n_; ++c) bytes_.push_back(g.out.test(r, c) ? 1 : 0);
    }
    ++count_;
  }
  // The one graph added, as an (n, n) array.
  matrices matrix() const {
    matrices a({static_cast<py::ssize_t>(n_), static_cast<py::ssize_t>(n_)});
    std::copy(bytes_.begin(), bytes_.end(), a.mutable_data());
    return a;
  }
  matrices array() const {
    matrices a({count_, static_cast<py::ssize_t>(n_), static_cast<py::ssize_t>(n_)});
    std::copy(bytes_.begin(), bytes_.end(), a.mutable_data());
    return a;
  }

 private:
  int n_;
  py::ssize_t count_ = 0;
  std::vector<std::uint8_t> bytes_;
};

bit_graph graph_of(const matrices& m) {
  if (m.ndim() != 2 || m.shape(0) != m.shape(1)) {
    throw py::value_error("expected a square matrix of 0 and 1");
  }
  const int n = static_cast<int>(m.shape(0));
  bit_graph g = make_bit_graph(n);
  const auto view = m.unchecked<2>();
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      if (view(r, c) > 1) throw py::value_error("expected a square matrix of 0 and 1");
      if (view(r, c) == 1) set_entry(g, r, c, 1);
    }
  }
  return g;
}

// One sample file; with `nodes`, it must be a sample of a run of that many
// nodes, which the walk can hold.
matrices read_sample(const std::string& name, std::optional<int> nodes) {
  const sample_read read = read_sample_file(name, nodes);
  if (!read.error.empty()) refuse(name, read.error);
  const int n = static_cast<int>(read.labels.size());
  if (nodes && n != *nodes) {
    refuse(name, "line 1: " + std::to_string(n) + " labels, but the name says " +
                     std::to_string(*nodes) + " nodes");
  }
  if (nodes) {
    if (const std::string problem = walk_problem(read.graph); !problem.empty()) {
      refuse(name, "the graph " + problem);
    }
  }
  matrix_stack stack(n);
  stack.add(read.graph);
  return stack.matrix();
}

// The sample files `names` of a run of n nodes, as one stack.
matrices read_samples(const std::vector<std::string>& names, int n) {
  matrix_stack stack(n);
  for (const std::string& name : names) {
    const sample_read read = read_sample_file(name, n);
    if (!read.error.empty()) refuse(name, read.error);
    if (std::ssize(read.labels) != n) {
      refuse(name, "line 1: " + std::to_string(read.labels.size()) +
                       " labels, but the name says " + std::to_string(n) + " nodes");
    }
    if (const std::string problem = walk_problem(read.graph); !problem.empty()) {
      refuse(name, "the graph " + problem);
    }
    stack.add(read.graph);
  }
  return stack.array();
}

// Every line of a digraph6 file of a run of n nodes (n 0: the nodes its
// name says, for a run's file, else its first line).
matrices read_digraph6_samples(const std::string& name, int n) {
  if (const std::optional<file_role> r = role_of(name);
      n == 0 && r && r->what == file_role::kind::digraph6) {
    n = r->n;
  }
  if (n == 0) {
    input_file file(name);
    std::string head;
    if (!file.ok() || !file.read(head, 8)) refuse(name, file.error());
    if (head.empty()) return matrix_stack(0).array();
    std::string error;
    n = digraph6_nodes(head, most_decoded_nodes, error);
    if (n == 0) refuse(name, "line 1: " + error);
  }
  matrix_stack stack(n);
  const std::string problem =
      read_digraph6_file(name, n, [&stack](std::int64_t, const bit_graph& g) { stack.add(g); });
  if (!problem.empty()) refuse(name, problem);
  return stack.array();
}

matrices decode_digraph6(const std::string& line) {
  bit_graph g;
  std::string error;
  if (!read_digraph6(line, most_decoded_nodes, g, error)) throw py::value_error(error);
  matrix_stack stack(node_count(g));
  stack.add(g);
  return stack.matrix();
}

std::string encode_digraph6(const matrices& m) {
  std::string line = digraph6_line(graph_of(m).out);
  line.pop_back();
  return line;
}

// The trace `name` of a run of n nodes and n_its iterations between
// samples: its columns by name, each row checked as ombrel-stats checks it.
py::dict read_trace(const std::string& name, int n, int n_its) {
  const loaded_chain c = load_trace(name, 0, n, n_its);
  if (!c.problems.empty()) throw py::value_error(c.problems.front());
  const std::size_t rows = c.series.sample.size();
  py::array_t<std::int64_t> sample(static_cast<py::ssize_t>(rows));
  py::array_t<std::int64_t> iteration(static_cast<py::ssize_t>(rows));
  py::array_t<std::int64_t> accepted(static_cast<py::ssize_t>(rows));
  for (std::size_t k = 0; k < rows; ++k) {
    sample.mutable_at(k) = c.series.sample[k];
    iteration.mutable_at(k) = c.series.sample[k] * n_its;  // as the reader checked
  }
  // The accepted moves, which the measures leave out: the third field of
  // each row the reader has just checked.
  input_file file(name);
  std::string line;
  bool ended = false;
  std::size_t k = 0;
  for (bool header = true; file.next_line(line, longest_trace_line, ended); header = false) {
    if (header) continue;
    if (k >= rows) break;
    const std::size_t at = line.find(',', line.find(',') + 1) + 1;
    std::int64_t value = 0;
    std::from_chars(line.data() + at, line.data() + line.size(), value);
    accepted.mutable_at(k++) = value;
  }
  if (k != rows || file.next_line(line, longest_trace_line, ended)) {
    refuse(name, "changed while it was read");
  }
  py::dict columns;
  columns["sample"] = sample;
  columns["iteration"] = iteration;
  columns["accepted"] = accepted;
  for (std::size_t m = 0; m < measure_count; ++m) {
    columns[py::str(std::string(measure_names[m]))] =
        py::array_t<double>(static_cast<py::ssize_t>(rows), c.series.values[m].data());
  }
  return columns;
}

std::string read_record_text(const std::string& name) {
  std::string text;
  std::string error;
  if (!read_input_file(name, largest_record, "a run's record", text, error)) refuse(name, error);
  return text;
}

// The samples each chain wrote by the record (chain -1: a plain run's).
std::map<std::int64_t, std::int64_t> recorded_samples(const std::string& name, bool independent) {
  const record_facts f = read_record_facts(name, independent);
  if (!f.error.empty()) refuse(name, f.error);
  return f.samples;
}

std::optional<py::dict> role(const std::string& name) {
  const std::optional<file_role> r = role_of(name);
  if (!r) return std::nullopt;
  static constexpr const char* kinds[] = {"trace",    "sample",   "digraph6",
                                          "record",   "exchange", "independent_record"};
  py::dict d;
  d["kind"] = kinds[static_cast<int>(r->what)];
  d["n"] = r->n;
  d["n_its"] = r->n_its;
  d["chain"] = r->chain;
  d["sample"] = r->sample;
  return d;
}

// The runs among `paths` as ombrel-stats finds them: by (n, n_its), each
// with its origins (folder and prefix) and its chains' files.
py::dict gather(const std::vector<std::string>& paths) {
  const gathered found = gather_runs(paths);
  py::list runs;
  for (const run_files& run : found.runs) {
    py::list chains;
    for (const auto& [key, files] : run.chains) {
      py::dict chain;
      chain["origin"] = key.origin;
      chain["chain"] = key.chain < 0 ? py::object(py::none()) : py::cast(key.chain);
      chain["trace"] = files.trace;
      chain["digraph6"] = files.digraph6;
      chain["exchange"] = files.exchange;
      chain["samples"] = files.samples;
      chains.append(chain);
    }
    py::dict d;
    d["n"] = run.n;
    d["n_its"] = run.n_its;
    d["origins"] = run.origins;
    d["chains"] = chains;
    d["run_records"] = run.run_records;
    d["independent_records"] = run.independent_records;
    runs.append(d);
  }
  py::dict result;
  result["runs"] = runs;
  result["problems"] = found.problems;
  return result;
}

using chain_arg = std::optional<std::uint32_t>;

void bind_names(py::module_& m) {
  auto names = m.def_submodule("names", "The names of a run's files, as the programs make them.");
  names.def("sample", &sample_file_name, py::arg("path"), py::arg("n"), py::arg("n_its"),
            py::arg("chain"), py::arg("sample"),
            "path Vorn.n<n>.it<n_its>[.chain<k>].sample<s>.rNet");
  for (const auto& [what, make] :
       {std::pair<const char*, std::string (*)(const std::string&, std::int32_t, std::int32_t,
                                               chain_arg)>{"trace", &trace_file_name},
        {"digraph6", &digraph6_file_name},
        {"summary", &summary_file_name},
        {"checkpoint", &checkpoint_file_name},
        {"exchange", &exchange_file_name},
        {"run_record", &run_record_file_name}}) {
    names.def(what, make, py::arg("path"), py::arg("n"), py::arg("n_its"),
              py::arg("chain") = py::none(), "The file of one chain (or of a plain run).");
  }
  for (const auto& [what, make] :
       {std::pair<const char*, std::string (*)(const std::string&, std::int32_t)>{
            "independent_record", &independent_record_name},
        {"independent_checkpoint", &independent_checkpoint_name},
        {"count_record", &count_record_name},
        {"count_histograms", &count_histograms_name}}) {
    names.def(what, make, py::arg("path"), py::arg("n"), "The file of a whole run.");
  }
  names.def("role", &role, py::arg("name"),
            "What the name of a run's file says: {kind, n, n_its, chain, sample}, or None.");
  names.def("is_run_file", &is_run_file_name, py::arg("name"),
            "Whether a run writes or reads back a file of this name.");
}

}  // namespace

void bind_readers(py::module_& m) {
  bind_names(m);
  auto d6 = m.def_submodule("digraph6", "nauty's digraph6 lines, read and written by the core.");
  d6.def("encode", &encode_digraph6, py::arg("matrix"),
         "The digraph6 line (without its line end) of a 0/1 matrix.");
  d6.def("decode", &decode_digraph6, py::arg("line"),
         "The (n, n) uint8 matrix of one digraph6 line (without its line end).");
  d6.def("read_file", &read_digraph6_samples, py::arg("name"), py::arg("n") = 0,
         "Every line of a digraph6 file as one (lines, n, n) uint8 array: each a whole line of "
         "a graph on n nodes (0: the nodes of the first line) that the walk can hold.");
  m.def("read_sample_file", &read_sample, py::arg("name"), py::arg("nodes") = py::none());
  m.def("read_samples", &read_samples, py::arg("names"), py::arg("n"));
  m.def("read_trace", &read_trace, py::arg("name"), py::arg("n"), py::arg("n_its"));
  m.def("read_record_text", &read_record_text, py::arg("name"));
  m.def("recorded_samples", &recorded_samples, py::arg("name"), py::arg("independent"));
  m.def("gather", &gather, py::arg("paths"));
}
