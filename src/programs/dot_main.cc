// ombrel-dot: one sample file as a Graphviz graph, to draw it.
#include <csignal>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "formats/dot.h"
#include "formats/sample_reader.h"

namespace {

constexpr std::string_view usage_line = "usage: ombrel-dot FILE";

constexpr std::string_view help_text =
    R"(usage: ombrel-dot FILE

Prints the sample file FILE (a header of labels, then one row of 0/1 per
node) as a Graphviz digraph on standard output: every node, named by its
label, each arrow as "a" -> "b" and each line once as "a" -> "b" [dir=none].
Draw it with, for example:
  ombrel-dot out/Vorn.n5.it1000.sample3.rNet | dot -Tsvg > sample3.svg

options:
  --help        show this text
  --version     show the version

-- ends the options.

exit status: 0 done, 1 the file could not be read or is not a sample file
(or the output could not be written), 2 bad command line
)";

int fail_usage(const std::string& message) {
  std::cerr << "ombrel-dot: " << message << '\n' << usage_line << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f) a write fails, and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  const command_line cl = read_command_line(argc, argv, std::span<const option_spec>{});
  if (!cl.error.empty()) return fail_usage(cl.error);
  if (serve_help_or_version(cl, "ombrel-dot", help_text, std::cout)) return 0;
  if (cl.positional.size() != 1) return fail_usage("expected one argument FILE");
  const std::string& name = cl.positional[0];
  const sample_read sample = read_sample_file(name);
  if (!sample.error.empty()) {
    std::cerr << "ombrel-dot: " << name << ": " << sample.error << std::endl;
    return 1;
  }
  std::cout << to_dot(sample.graph, sample.labels) << std::flush;
  if (!std::cout) {
    std::cerr << "ombrel-dot: cannot write the output" << std::endl;
    return 1;
  }
  return 0;
}
