#include "run/resume_command.h"

#include <string_view>

namespace {

// `text` as one word for a POSIX shell: as it is when nothing in it is
// special, else in single quotes.
std::string shell_word(std::string_view text) {
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_./=:,+@%-") == std::string_view::npos;
  if (plain) return std::string(text);
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  word += '\'';
  return word;
}

}  // namespace

std::string resume_command(int argc, const char* const* argv, bool resumed) {
  std::string command = shell_word(argc > 0 ? argv[0] : "ombrel");
  if (!resumed) command += " --resume";
  for (int i = 1; i < argc; ++i) {
    command += ' ';
    command += shell_word(argv[i]);
  }
  return command;
}
