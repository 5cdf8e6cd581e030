// JSON text for every record and report the project writes, made one way:
// strings escaped as JSON requires (so a path or a message with a quote or a
// control character still reads back), numbers as the shortest text that
// reads back to the same value, and null for a number that is not finite.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// `text` as a quoted JSON string.
std::string json_string(std::string_view text);
// `v` as a JSON number, or null when it is not finite.
std::string json_number(double v);
std::string json_number(long double v);
std::string json_bool(bool b);
// `items`, each already JSON text, as an array on one line.
std::string json_list(const std::vector<std::string>& items);

// An object whose members ("key": value, the value already JSON text) stand
// one to a line, indented two spaces past `indent`, the indent of the line
// the object begins on.
class json_object {
 public:
  explicit json_object(std::string indent = "") : indent_(std::move(indent)) {}
  json_object& add(std::string_view key, const std::string& value);
  // The object's text, "{}" when it has no member.
  std::string done() const;

 private:
  std::string indent_;
  std::string text_;
};
