// A checkpoint as a sealed file of numbered lines: the checksum line that
// seals it, the reader that checks its kind, size and seal before any line
// is read, and the messages that name a line.
#include "formats/sealed_file.h"

#include <algorithm>

#include "formats/input_file.h"
#include "formats/number_text.h"

namespace checkpoint_lines {

std::string at_line(std::size_t line, std::string_view what) {
  std::string s = "line ";
  s += std::to_string(line);
  s += ": ";
  s += what;
  return s;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t longest = 80;
  static constexpr char hex[] = "0123456789abcdef";
  std::string s = "'";
  for (const char c : text.substr(0, longest)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      s += "\\\\";
    } else if (c == '\r') {
      s += "\\r";
    } else if (c == '\t') {
      s += "\\t";
    } else if (u < 0x20U || u >= 0x7fU) {
      s += "\\x";
      s += hex[u >> 4U];
      s += hex[u & 15U];
    } else {
      s += c;
    }
  }
  s += '\'';
  if (text.size() > longest) {
    // Goes in before the closing quote, so that the dots stand inside it and the length outside: a
    // text of 100 bytes shows its first 80, then ...' (100 bytes).
    s.insert(s.size() - 1, "...");
    s += " (";
    s += std::to_string(text.size());
    s += " bytes)";
  }
  return s;
}

// Appends to `text`, which should come in empty: what it already holds would be counted in the
// error's line number.
bool read_head(const std::string& name, std::size_t count, std::size_t longest, std::string& text,
               std::string& error) {
  input_file file(name);
  std::string line;
  bool ended = false;
  for (std::size_t k = 0; k < count && file.next_line(line, longest, ended); ++k) {
    text += line;
    if (ended) text += '\n';
  }
  if (!file.ok()) {
    error = file.error();
    if (!text.empty()) {
      error =
          at_line(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1, error);
    }
    return false;
  }
  return true;
}

namespace {

// FNV-1a over 64 bits: each step is a bijection of the state for a given
// byte, so a change of one byte, any of its bits, always changes the sum.
std::uint64_t checksum_of(std::string_view text) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : text) {
    // A negative char would be widened with its sign and flip the upper 56 bits, so that the sum
    // would depend on the platform's char.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

std::string checksum_line(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string line(checksum_word);
  const std::uint64_t h = checksum_of(text);
  // Highest digit first, leading zeros kept: the shifts 60, 56, ... 0 give 16 digits for any sum,
  // as sealed_line_bytes counts on.
  for (int shift = 60; shift >= 0; shift -= 4) {
    line += hex[(h >> static_cast<unsigned>(shift)) & 15U];
  }
  return line;
}

}  // namespace

// `text` should be empty or end in a line end: otherwise the checksum word joins its last line and
// unsealed does not find it at a line's start.
std::string sealed(std::string text) {
  text += checksum_line(text);
  text += '\n';
  return text;
}

bool unsealed(std::string& text, std::string& error) {
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (text.empty()) {
    error = at_line(1, "missing: the file is empty (truncated?)");
    return false;
  }
  if (text.back() != '\n') {
    error = at_line(lines + 1, "ends without a line end (truncated?)");
    return false;
  }
  // The line end before the last line's, if there is one.
  const std::size_t last = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
  // Searching from size - 2 passes over the final line end: in "a\nchecksum ...\n" it finds index
  // 1, so the last line begins at 2. Without an earlier line end the checksum line stands alone
  // and seals zero bytes.
  const std::size_t begin = last == std::string::npos ? 0 : last + 1;
  const std::string_view line(text.data() + begin, text.size() - 1 - begin);
  if (!line.starts_with(checksum_word)) {
    std::string what = "expected the checksum line that ends a checkpoint, found ";
    what += quoted(line);
    what += " (truncated?)";
    error = at_line(lines, what);
    return false;
  }
  // Comparing the whole line also refuses uppercase digits or bytes after the sum. The sum covers
  // the line end just before the checksum line.
  if (line != checksum_line(std::string_view(text.data(), begin))) {
    error = at_line(lines,
                    "the checksum does not match the lines above it: the checkpoint was "
                    "damaged or changed");
    return false;
  }
  text.resize(begin);
  return true;
}

// Only a head is read before kind and size are judged, so a huge or foreign file is refused
// without being loaded.
bool read_sealed(const std::string& name, std::string_view format, std::uintmax_t most,
                 std::string& text, std::string& error) {
  input_file file(name);
  constexpr std::uintmax_t head = 4096;
  if (!file.read(text, head)) {
    error = file.error();
    return false;
  }
  const std::string_view first = std::string_view(text).substr(0, text.find('\n'));
  // An empty file skips this test so that unsealed can name it as empty.
  if (!text.empty() && first != format) {
    error = format_problem(first, format);
    return false;
  }
  if (file.size() > most) {
    error = too_large(file.size(), most, "a checkpoint of this run");
    return false;
  }
  // One byte past the limit tells a file that grew since it was opened.
  if (text.size() == head && !file.read(text, most + 1 - head)) {
    error = file.error();
    return false;
  }
  // With `most` 10000 the second read asks for 5905 bytes, so a grown file can reach 10001 here
  // and is refused.
  if (text.size() > most) {
    error = too_large(text.size(), most, "a checkpoint of this run");
    return false;
  }
  return unsealed(text, error);
}

bool unsealed_as(std::string& text, std::string_view format, std::string& error) {
  const std::string_view first = std::string_view(text).substr(0, text.find('\n'));
  if (first != format) {
    error = format_problem(first, format);
    return false;
  }
  return unsealed(text, error);
}

// The lines are views into `text`, which must outlive this object unchanged. A final line end
// starts no further line: "a\nb\n" and "a\nb" both give two lines, the latter with unended_ set.
line_source::line_source(const std::string& text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) {
      lines_.emplace_back(text.data() + begin, text.size() - begin);
      unended_ = true;
      break;
    }
    lines_.emplace_back(text.data() + begin, end - begin);
    begin = end + 1;
  }
}

bool line_source::get(std::size_t number, std::string_view& line, std::string& error) const {
  if (number > lines_.size()) {
    std::string what = "missing: the file ends after line ";
    what += std::to_string(lines_.size());
    what += " (truncated?)";
    error = at_line(number, what);
    return false;
  }
  // The text of a cut line is withheld, as a number cut short could pass for a whole one.
  if (unended_ && number == lines_.size()) {
    error = at_line(number, "ends without a line end (truncated?)");
    return false;
  }
  line = lines_[number - 1];
  return true;
}

// Call it only with a line that differs from `expected`: a known format is taken to be the other
// kind without comparing the two.
std::string format_problem(std::string_view line, std::string_view expected) {
  if (line == checkpoint_format) {
    return at_line(1,
                   "the checkpoint of a run without replica exchange, but this run has "
                   "--replicas or --ladder: resume it with the options that made it");
  }
  if (line == replica_checkpoint_format) {
    return at_line(1,
                   "the checkpoint of a run with replica exchange (--replicas or --ladder), "
                   "but this run has none: resume it with the options that made it");
  }
  std::string what = "expected ";
  what += quoted(expected);
  what += ", found ";
  what += quoted(line);
  return at_line(1, what);
}

bool read_format(const line_source& lines, std::string_view expected, std::string& error) {
  std::string_view line;
  if (!lines.get(1, line, error)) return false;
  if (line == expected) return true;
  error = format_problem(line, expected);
  return false;
}

}  // namespace checkpoint_lines
