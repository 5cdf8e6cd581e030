// ombrel-dot: a sample file as a Graphviz graph, checked against Graphviz itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_binary.h"

namespace {

// Arrows V1 -> V3 and V4 -> V2, lines V2 - V3 and V3 - V4, V5 alone.
const fs::path five_nodes = fs::path(OMBREL_DOT_FIXTURES) / "five_nodes.rNet";

// The legend cluster every picture ends with.
const std::string legend =
    "  subgraph cluster_legend {\n"
    "    label=\"legend: shaded, a component of lines\"; fontsize=10; style=dashed; "
    "color=\"#999999\";\n"
    "    node [shape=plaintext, style=\"\", fontsize=10];\n"
    "    \"legend a\" [label=\"a\"];\n"
    "    \"legend b\" [label=\"b\"];\n"
    "    \"legend c\" [label=\"c\"];\n"
    "    \"legend d\" [label=\"d\"];\n"
    "    \"legend a\" -> \"legend b\" [label=\" arrow\", fontsize=10];\n"
    "    \"legend c\" -> \"legend d\" [label=\" line\", fontsize=10, color=\"#0072B2\", "
    "penwidth=2.5, dir=none];\n"
    "  }\n";

// The component of lines V3 - V4 is a cluster holding its line; the arrows
// V1 -> V3 <- V2, drawn with heads, and the other nodes are outside it. (A
// graph a run can hold: ombrel-dot refuses one with a cycle through an arrow.)
const std::string five_nodes_dot =
    "digraph {\n"
    "  graph [fontname=\"Helvetica\", fontsize=11, newrank=true];\n"
    "  node [fontname=\"Helvetica\", fontsize=11, shape=ellipse, style=filled, "
    "fillcolor=white];\n"
    "  edge [color=\"#404040\", penwidth=1, arrowhead=normal, arrowsize=0.8];\n"
    "  subgraph cluster_lines_2 {\n"
    "    style=\"rounded,filled\"; color=\"#0072B2\"; fillcolor=\"#E8F1FA\"; label=\"\";\n"
    "    edge [color=\"#0072B2\", penwidth=2.5, dir=none];\n"
    "    \"V3\";\n"
    "    \"V4\";\n"
    "    \"V3\" -> \"V4\" [dir=none];\n"
    "  }\n"
    "  \"V1\";\n"
    "  \"V2\";\n"
    "  \"V5\";\n"
    "  \"V1\" -> \"V3\";\n"
    "  \"V2\" -> \"V3\";\n" +
    legend + "}\n";

run_result dot_in(const scratch_dir& dir, const std::vector<std::string>& args) {
  return run_program_in(dir, OMBREL_DOT_BINARY, args);
}

bool graphviz_installed() { return std::system("command -v dot >/dev/null 2>&1") == 0; }

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Lines of Graphviz's plain output that start with `kind` ("node ", "edge ").
int plain_count(const std::string& plain, const std::string& kind) {
  std::istringstream lines(plain);
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.starts_with(kind) ? 1 : 0;
  return count;
}

TEST(DotCli, ArrowsLinesAndIsolatedNode) {
  scratch_dir dir;
  const run_result r = dot_in(dir, {five_nodes.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, five_nodes_dot);
}

TEST(DotCli, GraphvizDrawsTheOutput) {
  if (!graphviz_installed()) GTEST_SKIP() << "Graphviz's dot is not installed (Debian: graphviz)";
  scratch_dir dir;
  write_text(dir.path / "five.gv", dot_in(dir, {five_nodes.string()}).out);
  const run_result svg = run_program_in(dir, "dot", {"-Tsvg", "five.gv"});
  EXPECT_EQ(svg.status, 0) << svg.err;
  EXPECT_EQ(svg.err, "");
  EXPECT_NE(svg.out.find("<svg"), std::string::npos);
  EXPECT_NE(svg.out.find("<title>V5</title>"), std::string::npos) << "the isolated node";
}

TEST(DotCli, LabelsCannotAddGraphvizSyntax) {
  scratch_dir dir;
  // A quote, a final backslash and a label that would close its name and
  // add an edge if it were not escaped; d's arrow makes a"b's complex.
  write_text(dir.path / "named.rNet",
             "a\"b,c\\,x\" -> \"y,d\n0,1,0,0\n0,0,1,0\n0,1,0,0\n0,1,0,0\n");
  const run_result r = dot_in(dir, {"named.rNet"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const std::string_view line : {"  \"a\\\"b\";\n", "    \"c\\\\\";\n", "    \"x\\\" -> \\\"y\";\n",
                                       "  \"a\\\"b\" -> \"c\\\\\";\n",
                                       "    \"c\\\\\" -> \"x\\\" -> \\\"y\" [dir=none];\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "in\n" << r.out;
  }
  if (!graphviz_installed()) GTEST_SKIP() << "Graphviz's dot is not installed (Debian: graphviz)";
  write_text(dir.path / "named.gv", r.out);
  const run_result plain = run_program_in(dir, "dot", {"-Tplain", "named.gv"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  // The legend's four nodes and two edges besides the graph's.
  EXPECT_EQ(plain_count(plain.out, "node "), 4 + 4) << plain.out;
  EXPECT_EQ(plain_count(plain.out, "edge "), 3 + 2) << plain.out;
}

// The text of `dot` from the line `start` to the end of its block.
std::string block(const std::string& dot, const std::string& start) {
  const auto from = dot.find(start);
  if (from == std::string::npos) return "";
  return dot.substr(from, dot.find("\n  }\n", from) - from);
}

TEST(DotCli, EachComponentOfLinesIsAClusterWithItsLines) {
  scratch_dir dir;
  // Lines a - b and c - d - e, arrows a -> c and f -> e; f alone in its
  // component; a label that is the legend's first name.
  write_text(dir.path / "six.rNet",
             "a,b,c,d,legend a,f\n"
             "0,1,1,0,0,0\n"
             "1,0,0,0,0,0\n"
             "0,0,0,1,0,0\n"
             "0,0,1,0,1,0\n"
             "0,0,0,1,0,0\n"
             "0,0,0,0,1,0\n");
  const run_result r = dot_in(dir, {"six.rNet"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string first = block(r.out, "  subgraph cluster_lines_0 {");
  const std::string second = block(r.out, "  subgraph cluster_lines_1 {");
  EXPECT_NE(first.find("    \"a\";\n    \"b\";\n    \"a\" -> \"b\" [dir=none];"), std::string::npos)
      << r.out;
  EXPECT_NE(second.find("    \"c\";\n    \"d\";\n    \"legend a\";\n    \"c\" -> \"d\" [dir=none];\n"
                        "    \"d\" -> \"legend a\" [dir=none];"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(block(r.out, "  subgraph cluster_lines_2 {"), "") << "f is no cluster:\n" << r.out;
  EXPECT_NE(r.out.find("\n  \"f\";\n  \"a\" -> \"c\";\n  \"f\" -> \"legend a\";\n"), std::string::npos)
      << r.out;
  // The legend names a node of its own, not the graph's "legend a".
  EXPECT_NE(r.out.find("    \"legend a'\" [label=\"a\"];\n"), std::string::npos) << r.out;
  if (!graphviz_installed()) GTEST_SKIP() << "Graphviz's dot is not installed (Debian: graphviz)";
  write_text(dir.path / "six.gv", r.out);
  const run_result svg = run_program_in(dir, "dot", {"-Tsvg", "six.gv"});
  EXPECT_EQ(svg.status, 0) << svg.err;
  int clusters = 0;
  for (auto at = svg.out.find("class=\"cluster\""); at != std::string::npos;
       at = svg.out.find("class=\"cluster\"", at + 1)) {
    ++clusters;
  }
  EXPECT_EQ(clusters, 3) << "two components of lines and the legend";
}

TEST(DotCli, HelpAndVersion) {
  scratch_dir dir;
  const run_result help = dot_in(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: ombrel-dot [--sample S] FILE\n")) << help.out;
  // Beside good arguments, --version still only prints the version.
  const run_result version = dot_in(dir, {five_nodes.string(), "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("ombrel-dot ")) << version.out;
  EXPECT_EQ(version.out.find("digraph"), std::string::npos);
}

TEST(DotCli, FilesThatCannotBeDrawn) {
  scratch_dir dir;
  write_text(dir.path / "bad.rNet", "V1,V2,V3\n0,1,0\n0,0,x\n0,0,0\n");
  write_text(dir.path / "short.rNet", "V1,V2,V3\n0,1,0\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"bad.rNet"}, "ombrel-dot: bad.rNet: line 3: entry 'x' is not 0 or 1\n"},
      {{"short.rNet"}, "ombrel-dot: short.rNet: file ends after 1 of 3 rows\n"},
      {{"missing.rNet"},
       "ombrel-dot: missing.rNet: cannot open the file: No such file or directory\n"},
      // After "--" even "--help" is a file name.
      {{"--", "--help"}, "ombrel-dot: --help: cannot open the file: No such file or directory\n"},
  };
  for (const auto& [args, message] : cases) {
    const run_result r = dot_in(dir, args);
    EXPECT_EQ(r.status, 1) << message;
    EXPECT_EQ(r.out, "") << message;
    EXPECT_EQ(r.err, message);
  }
}

TEST(DotCli, BadCommandLines) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "expected one argument FILE"},
      {{"a.rNet", "b.rNet"}, "expected one argument FILE"},
      {{"--svg", five_nodes.string()}, "unknown option '--svg'"},
      {{"--help", "--help"}, "option --help is given more than once"},
      {{"--version", "--fast"}, "unknown option '--fast'"},
  };
  for (const auto& [args, message] : cases) {
    scratch_dir dir;
    const run_result r = dot_in(dir, args);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.out, "") << message;
    EXPECT_EQ(r.err, "ombrel-dot: " + message + "\nusage: ombrel-dot [--sample S] FILE\n");
  }
}

}  // namespace
