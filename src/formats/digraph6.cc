#include "formats/digraph6.h"

#include <cstdint>

#include "formats/input_file.h"
#include "formats/walkable.h"

namespace {

constexpr int bits_per_char = 6;

std::string size_text(int n) {
  const auto v = static_cast<std::uint64_t>(n);
  std::string text;
  if (n <= 62) {
    text += static_cast<char>(63 + n);
    return text;
  }
  const int digits = n <= 258047 ? 3 : 6;
  text += digits == 3 ? "~" : "~~";
  for (int k = digits - 1; k >= 0; --k) {
    text += static_cast<char>(63 + ((v >> (bits_per_char * k)) & 63U));
  }
  return text;
}

std::size_t matrix_chars(int n) {
  const auto entries = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  return (entries + bits_per_char - 1) / bits_per_char;
}

}  // namespace

std::size_t digraph6_line_bytes(int n) { return 1 + size_text(n).size() + matrix_chars(n) + 1; }

std::string digraph6_line(const bit_matrix& out) {
  const int n = out.n;
  std::string line(1, '&');
  line += size_text(n);
  const std::size_t head = line.size();
  line.resize(head + matrix_chars(n), static_cast<char>(63));
  std::size_t at = 0;  // entries written
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c, ++at) {
      if (out.test(r, c)) {
        line[head + at / bits_per_char] = static_cast<char>(
            line[head + at / bits_per_char] + (1 << (bits_per_char - 1 - at % bits_per_char)));
      }
    }
  }
  line += '\n';
  return line;
}

bool read_digraph6(std::string_view line, int most_nodes, bit_graph& g, std::string& error) {
  const auto fail = [&error](const std::string& what) {
    error = "not a digraph6 line: " + what;
    return false;
  };
  if (line.empty() || line[0] != '&') return fail("it does not begin with '&'");
  std::size_t at = 1;
  const auto six = [&line](std::size_t k) { return static_cast<int>(line[k]) - 63; };
  for (std::size_t k = 1; k < line.size(); ++k) {
    if (six(k) < 0 || six(k) > 63) return fail("a character outside '?' to '~'");
  }
  std::uint64_t n = 0;
  if (line.size() > at && line[at] != '~') {
    n = static_cast<std::uint64_t>(six(at++));
  } else {
    const std::size_t digits = line.size() > at + 1 && line[at + 1] == '~' ? 6 : 3;
    at += digits == 6 ? 2 : 1;
    if (line.size() < at + digits) return fail("it ends within the number of nodes");
    for (std::size_t k = 0; k < digits; ++k) n = (n << bits_per_char) | static_cast<std::uint64_t>(six(at++));
  }
  if (n < 1 || n > static_cast<std::uint64_t>(most_nodes)) {
    return fail(std::to_string(n) + " nodes, not 1 to " + std::to_string(most_nodes));
  }
  const int nodes = static_cast<int>(n);
  if (line.size() - at != matrix_chars(nodes)) {
    return fail("the matrix of " + std::to_string(nodes) + " nodes takes " +
                std::to_string(matrix_chars(nodes)) + " characters, not " +
                std::to_string(line.size() - at));
  }
  g = make_bit_graph(nodes);
  const auto entries = static_cast<std::size_t>(nodes) * static_cast<std::size_t>(nodes);
  for (std::size_t e = 0; e < matrix_chars(nodes) * bits_per_char; ++e) {
    const bool bit = ((six(at + e / bits_per_char) >> (bits_per_char - 1 - e % bits_per_char)) & 1) != 0;
    if (!bit) continue;
    if (e >= entries) return fail("padding bits that are not zero");
    const auto r = static_cast<int>(e / static_cast<std::size_t>(nodes));
    const auto c = static_cast<int>(e % static_cast<std::size_t>(nodes));
    if (r == c) return fail("a node joined to itself");
    set_entry(g, r, c, 1);
  }
  return true;
}

std::string kept_digraph6_problem(
    const std::string& name, int n, std::int64_t lines, const walk_limits& limits,
    const bit_graph* last,
    const std::function<std::string(std::int64_t, const bit_graph&)>& also) {
  input_file file(name);
  if (!file.ok()) return file.error();
  const std::size_t bytes = digraph6_line_bytes(n);
  const auto at = [](std::int64_t k, const std::string& what) {
    return "line " + std::to_string(k) + ": " + what;
  };
  std::string line;
  bit_graph g;
  for (std::int64_t k = 1; k <= lines; ++k) {
    bool ended = false;
    if (!file.next_line(line, bytes, ended)) {
      if (!file.ok()) return at(k, file.error() + ", where a sample of " + std::to_string(n) +
                                       " nodes takes " + std::to_string(bytes) + " bytes");
      return at(k, "the file ends before sample " + std::to_string(k) +
                       ", which the checkpoint counts as written");
    }
    std::string error;
    if (!ended) return at(k, "ends without a line end (cut short?)");
    if (!read_digraph6(line, n, g, error)) return at(k, error);
    if (node_count(g) != n) {
      return at(k, "a graph of " + std::to_string(node_count(g)) + " nodes, the run's have " +
                       std::to_string(n));
    }
    // Any graph the walk wrote is one it can hold.
    if (const std::string problem = walk_problem(g); !problem.empty()) {
      return at(k, "the graph " + problem);
    }
    if (const std::string bound = broken_bound(g, limits); !bound.empty()) {
      return at(k, "the graph breaks --" + bound);
    }
    if (k == lines && last != nullptr && digraph6_line(last->out) != line + '\n') {
      return at(k, "not the graph of the checkpoint, which the walk stood at after writing "
                   "this sample: the file was changed");
    }
    if (const std::string problem = also(k, g); !problem.empty()) return at(k, problem);
  }
  return {};
}
