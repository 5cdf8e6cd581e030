#include "formats/sample_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>

#include "formats/digraph6.h"
#include "formats/input_file.h"

namespace {

// The header of labels of a graph of a million nodes named as ombrel names
// them takes under 7 MB; a longer first line is no header.
constexpr std::size_t longest_header = std::size_t{64} << 20U;
constexpr std::uint64_t spare_bytes = std::uint64_t{1} << 16U;

// Walks the text line by line; a line ends with "\n", "\r\n" or the end of
// the text, and the line end is not part of the line.
struct line_cursor {
  std::string_view text;
  std::size_t pos = 0;
  int number = 0;  // of the line last taken

  bool at_end() const { return pos >= text.size(); }
  std::string_view next() {
    ++number;
    const std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    return line;
  }
};

std::string at_line(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20U || u == 0x7fU;
}

// An entry as it may stand in a message: short, without control characters.
std::string shown(std::string_view entry) {
  constexpr std::size_t longest = 12;
  std::string s(entry.substr(0, longest));
  std::replace_if(s.begin(), s.end(), is_control, '?');
  if (entry.size() > longest) s += "...";
  return s;
}

// Labels name the nodes in pictures, so each must be non-empty, printable
// and distinct.
std::string read_labels(std::string_view line, std::vector<std::string>& labels) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    const std::string_view label = line.substr(start, comma == std::string_view::npos
                                                          ? comma
                                                          : comma - start);
    if (label.empty() || std::any_of(label.begin(), label.end(), is_control)) {
      return "not a header of labels";
    }
    labels.emplace_back(label);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (labels.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return "too many labels";
  }
  std::vector<std::string_view> sorted(labels.begin(), labels.end());
  std::sort(sorted.begin(), sorted.end());
  const auto twin = std::adjacent_find(sorted.begin(), sorted.end());
  if (twin != sorted.end()) return "label '" + shown(*twin) + "' stands twice";
  return {};
}

// Why a row that is not exactly n entries of 0 or 1 is wrong.
std::string row_error(std::string_view line, int n) {
  const std::size_t found =
      line.empty() ? 0 : static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
  if (found != static_cast<std::size_t>(n)) {
    return "expected " + std::to_string(n) + " entries, found " + std::to_string(found);
  }
  std::size_t start = 0;
  for (std::size_t k = 0; k < found; ++k) {
    const std::size_t comma = line.find(',', start);
    const std::string_view entry =
        line.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (entry != "0" && entry != "1") return "entry '" + shown(entry) + "' is not 0 or 1";
    start = comma + 1;
  }
  return "not a row of 0 and 1";  // not reached: a row of n entries 0 or 1 is well formed
}

// Reads row r of the n-node graph as written: "d,d,...,d". Sets the bits
// into g when `store`; returns the error, empty when the row is good.
std::string read_row(std::string_view line, int r, int n, bool store, bit_graph& g) {
  if (line.size() != 2 * static_cast<std::size_t>(n) - 1) return row_error(line, n);
  const char* p = line.data();
  for (int c = 0; c < n; ++c, p += 2) {
    if ((p[0] != '0' && p[0] != '1') || (c + 1 < n && p[1] != ',')) return row_error(line, n);
  }
  if (line[2 * static_cast<std::size_t>(r)] == '1') return "a node has an edge to itself";
  if (store) {
    p = line.data();
    for (int c = 0; c < n; ++c, p += 2) {
      if (p[0] == '1') set_entry(g, r, c, 1);
    }
  }
  return {};
}

sample_read failed(std::string error) {
  sample_read s;
  s.error = std::move(error);
  return s;
}

}  // namespace

namespace {

sample_read read_sample_text(input_file& file, std::string& header,
                             std::optional<std::int32_t> nodes);

}  // namespace

sample_read read_sample_file(const std::string& name, std::optional<std::int32_t> nodes) {
  input_file file(name);
  std::string header;
  sample_read s = read_sample_text(file, header, nodes);
  // A digraph6 file read as a sample file fails on its second line, or as
  // too large for the one "label" of its first: say what it is instead.
  bit_graph g;
  std::string ignored;
  if (!s.error.empty() && read_digraph6(header, std::numeric_limits<int>::max(), g, ignored)) {
    s.error = "line 1: a digraph6 line (" + std::to_string(node_count(g)) +
              " nodes), not the header of a sample file: a file of ombrel --samples digraph6 "
              "is read by its name's .d6 ending";
  }
  return s;
}

namespace {

sample_read read_sample_text(input_file& file, std::string& header,
                             std::optional<std::int32_t> nodes) {
  if (!file.ok()) return failed(file.error());
  bool ended = false;
  if (!file.next_line(header, longest_header, ended)) {
    return failed(file.ok() ? "the file is empty" : at_line(1, file.error()));
  }
  const std::uint64_t header_bytes = header.size() + (ended ? 1 : 0);
  if (ended && header.ends_with('\r')) header.pop_back();
  sample_read s;
  std::string error = read_labels(header, s.labels);
  if (!error.empty()) return failed(at_line(1, error));
  const int n = static_cast<int>(s.labels.size());
  if (nodes && n != *nodes) return s;
  // n rows of 2n - 1 characters and their line ends, "\r\n" at the most,
  // and some room, so that a file a little too long is told what is wrong
  // in it: a larger file is no sample file of n nodes, and is not read.
  const std::uint64_t row_chars = 2 * static_cast<std::uint64_t>(n) - 1;
  const std::uint64_t most = static_cast<std::uint64_t>(n) * (row_chars + 2) + spare_bytes;
  if (file.size() > header_bytes + most) {
    return failed(too_large(file.size(), header_bytes + most,
                            "a sample file of " + std::to_string(n) + " nodes"));
  }
  std::string text;
  if (!ended || !file.read(text, most + 1)) {
    if (!file.ok()) return failed(file.error());
  }
  if (text.size() > most) {
    return failed(too_large(header_bytes + text.size(), header_bytes + most,
                            "a sample file of " + std::to_string(n) + " nodes"));
  }
  line_cursor lines{text};
  lines.number = 1;
  // A shorter file fails anyway, so the graph is only allocated for files
  // large enough, and its size stays bounded by the file's.
  const bool store = text.size() >= static_cast<std::uint64_t>(n) * row_chars;
  if (store) s.graph = make_bit_graph(n);
  for (int r = 0; r < n; ++r) {
    if (lines.at_end()) {
      return failed("file ends after " + std::to_string(r) + " of " + std::to_string(n) +
                    " rows");
    }
    error = read_row(lines.next(), r, n, store, s.graph);
    if (!error.empty()) return failed(at_line(lines.number, error));
  }
  if (!lines.at_end()) {
    return failed(at_line(lines.number + 1,
                          "expected the end of the file after the last row"));
  }
  return s;
}

}  // namespace

sample_read read_digraph6_sample(const std::string& name, std::int64_t s) {
  sample_read r;
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    r.error = std::string("cannot be read: ") + std::strerror(errno);
    return r;
  }
  std::string line;
  for (std::int64_t k = 1; k <= s; ++k) {
    if (!std::getline(in, line)) {
      r.error = "line " + std::to_string(s) + ": missing: the file holds " +
                std::to_string(k - 1) + " samples";
      return r;
    }
  }
  // Any node count a line can hold; the reader checks the line whole.
  if (!read_digraph6(line, std::numeric_limits<int>::max(), r.graph, r.error)) {
    r.error = "line " + std::to_string(s) + ": " + r.error;
    return r;
  }
  for (int k = 1; k <= node_count(r.graph); ++k) {
    // Appended: g++ 12 warns falsely on "literal" + string.
    std::string label(1, 'V');
    label += std::to_string(k);
    r.labels.push_back(label);
  }
  return r;
}
