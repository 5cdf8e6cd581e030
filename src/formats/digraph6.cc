/*
 * Writes directed graphs as digraph6 lines, reads them back strictly, and goes through whole files
 * of samples. A line is '&', the number of nodes, then the adjacency matrix row by row, six bits a
 * character, each character being 63 plus its value. The file functions read one line at a time
 * into a single graph that the next line overwrites, so a callback must copy what it wants to
 * keep. Problems are returned as text and an empty text means none, except in the two functions
 * that fill `error`.
 */
#include "formats/digraph6.h"

#include <cstdint>

#include "formats/input_file.h"
#include "formats/walkable.h"

namespace {

constexpr int bits_per_char = 6;

std::string size_text(int n) {
  const auto v = static_cast<std::uint64_t>(n);
  std::string text;
  // Ends at 62 because 63 + 63 is '~', the mark of the longer forms.
  if (n <= 62) {
    text += static_cast<char>(63 + n);
    return text;
  }
  // 258048 is 63 * 4096, so its first of three digits would be '~' and the text would look like
  // the six-digit form. For 100 nodes the digits are 0, 1 and 36, giving "~?@c".
  const int digits = n <= 258047 ? 3 : 6;
  text += digits == 3 ? "~" : "~~";
  for (int k = digits - 1; k >= 0; --k) {
    text += static_cast<char>(63 + ((v >> (bits_per_char * k)) & 63U));
  }
  return text;
}

std::size_t matrix_chars(int n) {
  const auto entries = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  // Rounds up: 5 nodes have 25 entries and take 5 characters, the last with 5 bits of padding.
  return (entries + bits_per_char - 1) / bits_per_char;
}

}  // namespace

// The '&' and the line end are the two ones: 1 + 1 + 5 + 1 = 8 bytes for 5 nodes.
std::size_t digraph6_line_bytes(int n) { return 1 + size_text(n).size() + matrix_chars(n) + 1; }

std::string digraph6_line(const bit_matrix& out) {
  const int n = out.n;
  std::string line(1, '&');
  line += size_text(n);
  const std::size_t head = line.size();
  // Character 63 stands for six zero bits, so only the entries that are set need work below and
  // the padding stays zero.
  line.resize(head + matrix_chars(n), static_cast<char>(63));
  std::size_t at = 0;  // entries written
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c, ++at) {
      if (out.test(r, c)) {
        // The first entry of a character is its highest bit: entry 7 adds 16 to the second
        // character. Each bit is added once at most, so a character never passes 63 + 63 = 126.
        line[head + at / bits_per_char] = static_cast<char>(
            line[head + at / bits_per_char] + (1 << (bits_per_char - 1 - at % bits_per_char)));
      }
    }
  }
  line += '\n';
  return line;
}

namespace {

// The number of nodes at the front of `line` (after its '&'), moving `at`
// past it; "" when it is one of 1 to `most_nodes`, else what is wrong.
std::string take_nodes(std::string_view line, int most_nodes, std::size_t& at, int& nodes) {
  // Gives 0 to 63 only for characters that head_problem has let through, so that check must come
  // first.
  const auto six = [&line](std::size_t k) { return static_cast<int>(line[k]) - 63; };
  std::uint64_t n = 0;
  // A line that ends right after '&' takes the other branch and is refused there for its length.
  if (line.size() > at && line[at] != '~') {
    n = static_cast<std::uint64_t>(six(at++));
  } else {
    const std::size_t digits = line.size() > at + 1 && line[at + 1] == '~' ? 6 : 3;
    at += digits == 6 ? 2 : 1;
    // Tested before the digits are read, which would otherwise run past the end of the line.
    if (line.size() < at + digits) return "it ends within the number of nodes";
    for (std::size_t k = 0; k < digits; ++k) n = (n << bits_per_char) | static_cast<std::uint64_t>(six(at++));
  }
  // Compared in 64 bits before the cast, as six digits can hold numbers too large for an int.
  if (n < 1 || n > static_cast<std::uint64_t>(most_nodes)) {
    return std::to_string(n) + " nodes, not 1 to " + std::to_string(most_nodes);
  }
  nodes = static_cast<int>(n);
  return {};
}

// What is wrong with `line` before its entries: its '&' and its characters.
std::string head_problem(std::string_view line) {
  if (line.empty() || line[0] != '&') return "it does not begin with '&'";
  // A line end is outside this range too, so lines must be passed without theirs.
  for (const char c : line.substr(1)) {
    if (c < 63 || c > 126) return "a character outside '?' to '~'";
  }
  return {};
}

}  // namespace

// Returns 0 on failure, which no good line gives, as the number of nodes is at least 1. `error` is
// written only then.
int digraph6_nodes(std::string_view line, int most_nodes, std::string& error) {
  line = line.substr(0, 8);
  std::string problem = head_problem(line);
  std::size_t at = 1;
  int nodes = 0;
  if (problem.empty()) problem = take_nodes(line, most_nodes, at, nodes);
  if (problem.empty()) return nodes;
  error = "not a digraph6 line: " + problem;
  return 0;
}

bool read_digraph6(std::string_view line, int most_nodes, bit_graph& g, std::string& error) {
  const auto fail = [&error](const std::string& what) {
    error = "not a digraph6 line: " + what;
    return false;
  };
  if (const std::string problem = head_problem(line); !problem.empty()) return fail(problem);
  std::size_t at = 1;
  const auto six = [&line](std::size_t k) { return static_cast<int>(line[k]) - 63; };
  int nodes = 0;
  if (const std::string problem = take_nodes(line, most_nodes, at, nodes); !problem.empty()) {
    return fail(problem);
  }
  // The length must be exact, which also keeps every index of the loop below within the line.
  if (line.size() - at != matrix_chars(nodes)) {
    return fail("the matrix of " + std::to_string(nodes) + " nodes takes " +
                std::to_string(matrix_chars(nodes)) + " characters, not " +
                std::to_string(line.size() - at));
  }
  // Up to here `g` is untouched; a failure after this leaves it partly filled.
  g = make_bit_graph(nodes);
  const auto entries = static_cast<std::size_t>(nodes) * static_cast<std::size_t>(nodes);
  // Goes over the padding bits as well as the entries, so that they can be checked. With 5 nodes,
  // entry 7 is row 1, column 2, and bits 25 to 29 must be zero.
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

namespace {

// What is wrong with one line of a run's digraph6 file (without its line
// end, `ended` telling whether it had one) as a sample on n nodes, read
// into `g`; "" when nothing is.
std::string sample_line_problem(const std::string& line, bool ended, int n, bit_graph& g) {
  std::string error;
  if (!ended) return "ends without a line end (cut short?)";
  // `n` is only the upper limit here, so a smaller graph passes and needs the test that follows.
  if (!read_digraph6(line, n, g, error)) return error;
  if (node_count(g) != n) {
    return "a graph of " + std::to_string(node_count(g)) + " nodes, the run's have " +
           std::to_string(n);
  }
  // Any graph the walk wrote is one it can hold.
  if (const std::string problem = walk_problem(g); !problem.empty()) {
    return "the graph " + problem;
  }
  return {};
}

std::string line_problem(std::int64_t k, const std::string& what) {
  return "line " + std::to_string(k) + ": " + what;
}

// Line k of `file` that could not be read: a read error, or a line longer
// than one on n nodes (`bytes`).
std::string unreadable_line(std::int64_t k, const input_file& file, int n, std::size_t bytes) {
  return line_problem(k, file.error() + ", where a sample of " + std::to_string(n) +
                             " nodes takes " + std::to_string(bytes) + " bytes");
}

}  // namespace

std::string read_digraph6_file(const std::string& name, int n,
                               const std::function<void(std::int64_t, const bit_graph&)>& each) {
  input_file file(name);
  if (!file.ok()) return file.error();
  const std::size_t bytes = digraph6_line_bytes(n);
  std::string line;
  bit_graph g;
  for (std::int64_t k = 1;; ++k) {
    bool ended = false;
    // False stands for the end of the file as well as for a failure; file.ok() tells them apart.
    if (!file.next_line(line, bytes, ended)) {
      return file.ok() ? std::string() : unreadable_line(k, file, n, bytes);
    }
    if (std::string problem = sample_line_problem(line, ended, n, g); !problem.empty()) {
      return line_problem(k, problem);
    }
    // Called as the lines come in, so when a later line is refused the earlier graphs have already
    // been handed over.
    each(k, g);
  }
}

std::string kept_digraph6_problem(
    const std::string& name, int n, std::int64_t lines, const walk_limits& limits,
    const bit_graph* last,
    const std::function<std::string(std::int64_t, const bit_graph&)>& also) {
  input_file file(name);
  if (!file.ok()) return file.error();
  const std::size_t bytes = digraph6_line_bytes(n);
  const auto at = line_problem;
  std::string line;
  bit_graph g;
  // Only the first `lines` lines are checked; what follows them is not read. With 0 lines the file
  // still has to open, and `last` is not compared.
  for (std::int64_t k = 1; k <= lines; ++k) {
    bool ended = false;
    if (!file.next_line(line, bytes, ended)) {
      if (!file.ok()) return unreadable_line(k, file, n, bytes);
      return at(k, "the file ends before sample " + std::to_string(k) +
                       ", which the checkpoint counts as written");
    }
    if (std::string problem = sample_line_problem(line, ended, n, g); !problem.empty()) {
      return at(k, problem);
    }
    if (const std::string bound = broken_bound(g, limits); !bound.empty()) {
      return at(k, "the graph breaks --" + bound);
    }
    // Compares text with text: the graph of the checkpoint is written again, and the line gets
    // back the line end it was read without.
    if (k == lines && last != nullptr && digraph6_line(last->out) != line + '\n') {
      return at(k, "not the graph of the checkpoint, which the walk stood at after writing "
                   "this sample: the file was changed");
    }
    // Comes last, so `also` only sees graphs that have passed all the checks above.
    if (const std::string problem = also(k, g); !problem.empty()) return at(k, problem);
  }
  return {};
}
