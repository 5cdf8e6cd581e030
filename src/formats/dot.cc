/*
 * Writes a digraph into one string from top to bottom. The component number of each node and the
 * size of each component decide where a node is declared: inside a cluster when its component has
 * two nodes or more, at the top level otherwise. Lines go inside their cluster and arrows follow
 * once every node is declared. All names pass through the same quoting, so a node's declaration
 * and its edges name the same node.
 */
#include "formats/dot.h"

#include <set>
#include <string_view>

#include "measures/measures.h"

namespace {

// Lines in blue and thick, arrows in dark grey with their heads: told apart
// by colour, width and head, so also in grey print.
constexpr std::string_view graph_style =
    "  graph [fontname=\"Helvetica\", fontsize=11, newrank=true];\n"
    "  node [fontname=\"Helvetica\", fontsize=11, shape=ellipse, style=filled, "
    "fillcolor=white];\n"
    "  edge [color=\"#404040\", penwidth=1, arrowhead=normal, arrowsize=0.8];\n";
// Bare attributes without brackets, because they serve both as a cluster's edge defaults and as
// the tail of the legend's own attribute list.
constexpr std::string_view line_style =
    "color=\"#0072B2\", penwidth=2.5, dir=none";
constexpr std::string_view cluster_style =
    "    style=\"rounded,filled\"; color=\"#0072B2\"; fillcolor=\"#E8F1FA\"; label=\"\";\n";

// Inside Graphviz's double quotes only '"' ends the name and '\' escapes.
void append_quoted(std::string& out, const std::string& label) {
  out += '"';
  for (const char c : label) {
    // A label ending in '\' would otherwise escape the closing quote.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// `attributes` is empty or brings its own leading blank and brackets; nothing is put between it
// and the name.
void append_edge(std::string& out, std::string_view indent, const std::string& from,
                 const std::string& to, std::string_view attributes) {
  out += indent;
  append_quoted(out, from);
  out += " -> ";
  append_quoted(out, to);
  out += attributes;
  out += ";\n";
}

// A name no label takes: `base`, primed until it is free.
std::string free_name(std::string base, const std::set<std::string>& taken) {
  while (taken.contains(base)) base += '\'';
  return base;
}

// Two small edges that say which is which.
void append_legend(std::string& out, const std::vector<std::string>& labels) {
  // Only labels are in the set. The four legend names still differ from one another, since priming
  // never changes their last letter.
  const std::set<std::string> taken(labels.begin(), labels.end());
  const std::string a = free_name("legend a", taken), b = free_name("legend b", taken);
  const std::string c = free_name("legend c", taken), d = free_name("legend d", taken);
  out += "  subgraph cluster_legend {\n"
         "    label=\"legend: shaded, a component of lines\"; fontsize=10; style=dashed; "
         "color=\"#999999\";\n"
         "    node [shape=plaintext, style=\"\", fontsize=10];\n";
  for (const auto& [name, text] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}, {d, "d"}}) {
    out += "    ";
    append_quoted(out, name);
    out += " [label=\"";
    out += text;
    out += "\"];\n";
  }
  append_edge(out, "    ", a, b, " [label=\" arrow\", fontsize=10]");
  append_edge(out, "    ", c, d,
              " [label=\" line\", fontsize=10, " + std::string(line_style) + "]");
  out += "  }\n";
}

}  // namespace

// `labels` needs an entry for each node of `g`: the index is not checked.
std::string to_dot(const bit_graph& g, const std::vector<std::string>& labels) {
  const int n = node_count(g);
  const std::vector<int> component = line_component_of(g);
  std::vector<int> size(static_cast<std::size_t>(n), 0);
  for (const int k : component) ++size[static_cast<std::size_t>(k)];
  const auto label = [&](int i) -> const std::string& { return labels[static_cast<std::size_t>(i)]; };
  std::string out = "digraph {\n";
  out += graph_style;
  for (int k = 0; k < n; ++k) {
    // Skips numbers no node has as well as single nodes. Components 0, 0, 2 give sizes 2, 0, 1:
    // only k = 0 becomes a cluster.
    if (size[static_cast<std::size_t>(k)] < 2) continue;
    out += "  subgraph cluster_lines_" + std::to_string(k) + " {\n";
    out += cluster_style;
    // An edge default set in a subgraph ends with it, so the arrows written later keep the style
    // of the whole graph.
    out += "    edge [" + std::string(line_style) + "];\n";
    for (int i = 0; i < n; ++i) {
      if (component[static_cast<std::size_t>(i)] != k) continue;
      out += "    ";
      append_quoted(out, label(i));
      out += ";\n";
    }
    for (int r = 0; r < n; ++r) {
      if (component[static_cast<std::size_t>(r)] != k) continue;
      for (int c = r + 1; c < n; ++c) {
        if (is_line(g, r, c)) append_edge(out, "    ", label(r), label(c), " [dir=none]");
      }
    }
    out += "  }\n";
  }
  for (int i = 0; i < n; ++i) {
    if (size[static_cast<std::size_t>(component[static_cast<std::size_t>(i)])] >= 2) continue;
    out += "  ";
    append_quoted(out, label(i));
    out += ";\n";
  }
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      if (is_arrow(g, r, c)) append_edge(out, "  ", label(r), label(c), "");
    }
  }
  append_legend(out, labels);
  out += "}\n";
  return out;
}
