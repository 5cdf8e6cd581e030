// ombrel-count: exact counts of the graphs on a few nodes, to check what the
// walk samples against.
#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "driver/command_line.h"
#include "exact/census.h"
#include "exact/graph_code.h"
#include "exact/transitions.h"

namespace {

constexpr std::string_view usage_line = "usage: ombrel-count [--list FILE] N";

constexpr std::string_view help_text =
    R"(usage: ombrel-count [--list FILE] N

Enumerates every assignment of nothing, an arrow either way or a line to each
pair of N nodes (N from 1 to 6) and prints, one figure per line:
  all assignments
  valid assignments (counted for N up to 5; above, only graphs free of
                     cycles through an arrow are enumerated)
  valid and free of cycles through an arrow
  reachable from the empty graph by the walk's moves through valid graphs

options:
  --list FILE   write each valid graph free of cycles through an arrow to
                FILE, one line of N*N digits (the matrix row by row)
  --help        show this text
  --version     show the version

Options may stand anywhere among the arguments, each at most once; -- ends
them.

exit status: 0 done, 1 the list file could not be written, 2 bad command line
)";

constexpr std::array<option_spec, 1> options = {{{"--list", "a file name"}}};

// The valid count over all assignments tests every one of them; above five
// nodes that is over a billion tests.
constexpr int max_all_assignments_nodes = 5;

int fail_usage(const std::string& message) {
  std::cerr << "ombrel-count: " << message << '\n' << usage_line << std::endl;
  return 2;
}

bool write_list(const std::string& name, int n, const std::vector<std::uint64_t>& codes) {
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  if (!file.is_open()) return false;
  std::string line;
  for (const std::uint64_t code : codes) {
    const graph_matrix g = graph_from_code(n, code);
    line.clear();
    for (const auto& row : g) {
      for (const int v : row) line += static_cast<char>('0' + v);
    }
    line += '\n';
    file << line;
  }
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  const command_line cl = read_command_line(argc, argv, options);
  if (!cl.error.empty()) return fail_usage(cl.error);
  if (cl.help) {
    std::cout << help_text << std::flush;
    return 0;
  }
  if (cl.version) {
    std::cout << version_line("ombrel-count") << std::endl;
    return 0;
  }
  if (cl.positional.size() != 1) return fail_usage("expected one argument N");
  std::int64_t n = 0;
  if (!parse_integer(cl.positional[0], 1, max_census_nodes, n)) {
    return fail_usage("invalid N '" + cl.positional[0] + "': expected an integer from 1 to " +
                      std::to_string(max_census_nodes));
  }
  const int nodes = static_cast<int>(n);
  const int threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  std::cout << "all assignments: " << assignment_count(nodes) << std::endl;
  if (nodes <= max_all_assignments_nodes) {
    std::cout << "valid assignments: " << count_valid_assignments(nodes, threads) << std::endl;
  } else {
    std::cout << "valid assignments: not counted above " << max_all_assignments_nodes
              << " nodes" << std::endl;
  }
  const std::vector<std::uint64_t> codes = valid_acyclic_codes(nodes, threads);
  std::cout << "valid and free of cycles through an arrow: " << codes.size() << std::endl;
  std::cout << "reachable from the empty graph: " << count_reachable(nodes, codes, threads)
            << std::endl;
  if (cl.has("--list") && !write_list(cl.value("--list"), nodes, codes)) {
    std::cerr << "ombrel-count: cannot write " << cl.value("--list") << std::endl;
    return 1;
  }
  return 0;
}
