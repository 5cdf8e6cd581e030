#include "formats/dot.h"

namespace {

// Inside Graphviz's double quotes only '"' ends the name and '\' escapes.
void append_quoted(std::string& out, const std::string& label) {
  out += '"';
  for (const char c : label) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string to_dot(const bit_graph& g, const std::vector<std::string>& labels) {
  const int n = node_count(g);
  std::string out = "digraph {\n";
  for (int i = 0; i < n; ++i) {
    out += "  ";
    append_quoted(out, labels[static_cast<std::size_t>(i)]);
    out += ";\n";
  }
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const bool arrow = is_arrow(g, r, c);
      const bool line = r < c && is_line(g, r, c);
      if (!arrow && !line) continue;
      out += "  ";
      append_quoted(out, labels[static_cast<std::size_t>(r)]);
      out += " -> ";
      append_quoted(out, labels[static_cast<std::size_t>(c)]);
      out += line ? " [dir=none];\n" : ";\n";
    }
  }
  out += "}\n";
  return out;
}
