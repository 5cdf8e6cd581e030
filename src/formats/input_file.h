// Reading a file a user names as input: only a regular file is read, it is
// opened so that a FIFO cannot block the program (a stop signal could not
// end it), and never more of it than its format can hold, so that a link
// to /dev/zero or a huge sparse file is refused instead of filling memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// An open input file; closed with the object.
class input_file {
 public:
  // Opens `name` for reading; ok() tells whether it is open, error() why
  // not: the system's reason, or "not a regular file".
  explicit input_file(const std::string& name);
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;
  ~input_file();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The size the file had when it was opened.
  std::uintmax_t size() const { return size_; }

  // Appends up to `count` bytes to `text`; false with error() set on a read
  // error. Fewer bytes than asked for means the end of the file.
  bool read(std::string& text, std::uintmax_t count);

  // The next line without its line end ("\n"), longer than `longest` bytes
  // an error; false at the end of the file or on an error (then error() is
  // set). `ended` tells whether the line had its line end.
  bool next_line(std::string& line, std::size_t longest, bool& ended);

 private:
  // Reads from the file itself, past what next_line read ahead.
  bool read_more(std::string& text, std::uintmax_t count);

  int fd_ = -1;
  std::uintmax_t size_ = 0;
  std::string error_;
  std::string buffer_;  // read ahead by next_line
  std::size_t at_ = 0;  // of buffer_, what next_line has handed out
  bool end_ = false;
};

// "N bytes, more than the M bytes WHAT can hold", the error for a file too
// large for its format.
std::string too_large(std::uintmax_t size, std::uintmax_t most, std::string_view what);

// The whole file `name` when it is a regular file of at most `most` bytes
// (`what` names what it holds, for the message); else false with `error`.
bool read_input_file(const std::string& name, std::uintmax_t most, std::string_view what,
                     std::string& text, std::string& error);
