// A checkpoint as a sealed file of numbered lines, for every kind of
// checkpoint: the seal over its bytes, the reader that checks its kind,
// size and seal before any line is read, lines asked for by number, and
// every problem told as "line L: what is wrong".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/checkpoint_kinds.h"

namespace checkpoint_lines {

// "line L: what".
std::string at_line(std::size_t line, std::string_view what);

// `text` in single quotes as a message may show it: at most 80 bytes (a
// cut one ends in "..." and its length), every byte that is not printable
// ASCII, and the backslash, written as \xNN, \r, \t or \\.
std::string quoted(std::string_view text);

// The first `count` lines of the file `name`, each at most `longest` bytes
// with its line end, or all its lines when it has fewer; false with `error`
// set when it cannot be read, is not a regular file or has a longer line.
bool read_head(const std::string& name, std::size_t count, std::size_t longest, std::string& text,
               std::string& error);

// A checkpoint's last line, "checksum" and 16 hexadecimal digits, seals
// every byte above it: a bit flipped or a line swapped, cut or edited
// anywhere breaks it, so that a damaged checkpoint is refused before its
// lines are read.
std::string sealed(std::string text);
// Checks and takes off the checksum line of `text`; false with `error` set
// ("line L: ...") when it is missing, cut or does not match.
bool unsealed(std::string& text, std::string& error);

// The checkpoint `name`, unsealed: a regular file whose first line is
// `format` (checked first, so that a checkpoint of another kind is named as
// such, whatever its size), of at most `most` bytes; else false with
// `error` set.
bool read_sealed(const std::string& name, std::string_view format, std::uintmax_t most,
                 std::string& text, std::string& error);
// The same for a checkpoint held in `text`: its first line `format`, then
// its checksum checked and taken off.
bool unsealed_as(std::string& text, std::string_view format, std::string& error);

inline constexpr std::string_view checksum_word = "checksum ";
// The bytes of the checksum line, with its line end.
inline constexpr std::uintmax_t sealed_line_bytes = checksum_word.size() + 17;

// The lines of a file, each asked for by its number, with the error for a
// line that is missing or has no line end.
class line_source {
 public:
  explicit line_source(const std::string& text);

  std::size_t count() const { return lines_.size(); }

  // Line `number` (from 1), or false with `error` set.
  bool get(std::size_t number, std::string_view& line, std::string& error) const;

 private:
  std::vector<std::string_view> lines_;
  bool unended_ = false;
};

// What is wrong with `line`, the first line of a checkpoint, where `expected`
// (a format of formats/checkpoint_kinds.h) should stand: a chain's
// checkpoint given to a run with replicas, or the other way round, is told
// as such.
std::string format_problem(std::string_view line, std::string_view expected);

// Line 1 names the format `expected`; a checkpoint of the other kind is
// told as such, so that a run given the wrong options
// learns which ones made the file.
bool read_format(const line_source& lines, std::string_view expected, std::string& error);

}  // namespace checkpoint_lines
