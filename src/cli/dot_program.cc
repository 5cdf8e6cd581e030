// ombrel-dot's steps: one sample file as a Graphviz graph, to draw it.
#include "cli/dot_program.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/options.h"
#include "cli/pages.h"
#include "formats/dot.h"
#include "formats/digraph6.h"
#include "formats/sample_reader.h"
#include "formats/walkable.h"

namespace {

int fail_usage(const std::string& message) { return usage_failure(dot_page(), message, std::cerr); }

}  // namespace

int dot_program(int argc, const char* const* argv) {
  const command_line cl = read_command_line(argc, argv, accepted_options(dot_page()));
  if (!cl.error.empty()) return fail_usage(cl.error);
  if (serve_help_or_version(cl, dot_page(), std::cout)) return 0;
  if (cl.positional.size() != 1) return fail_usage("expected one argument FILE");
  const std::string& name = cl.positional[0];
  const bool digraph6 = name.ends_with(".d6");
  std::int64_t s = 1;
  if (cl.has("--sample") && !digraph6) {
    return fail_usage("--sample picks a sample of a digraph6 file (.d6)");
  }
  if (const std::string problem = read_integer_option(cl, dot_page(), "--sample", s);
      !problem.empty()) {
    return fail_usage(problem);
  }
  const sample_read sample = digraph6 ? read_digraph6_sample(name, s) : read_sample_file(name);
  if (!sample.error.empty()) {
    std::cerr << "ombrel-dot: " << name << ": " << sample.error << std::endl;
    return 1;
  }
  // Only a graph a run can hold is drawn as one: a cycle through an arrow
  // or an arrow no complex arrow protects is damage, not a sample.
  std::string invalid;
  if (!check_walkable(sample.graph, digraph6 ? 1 : 2, invalid)) {
    if (digraph6) invalid = "line " + std::to_string(s) + ": the graph" +
                            invalid.substr(invalid.find(')') + 1);
    std::cerr << "ombrel-dot: " << name << ": " << invalid << std::endl;
    return 1;
  }
  std::cout << to_dot(sample.graph, sample.labels) << std::flush;
  if (!std::cout) {
    std::cerr << "ombrel-dot: cannot write the output" << std::endl;
    return 1;
  }
  return 0;
}
