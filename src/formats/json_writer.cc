/*
 * Formats single values as JSON text and joins them into lists and objects, where keys are escaped
 * but values are inserted as given.
 */
#include "formats/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

template <class Real>
std::string shortest(Real v) {
  // JSON has no infinity or NaN, so both become null.
  if (!std::isfinite(v)) return "null";
  std::array<char, 64> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), v).ptr;
  return {text.data(), end};
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, bytes of UTF-8 text would be negative and pass for control characters
    // below.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20) {
      std::array<char, 8> esc{};
      std::snprintf(esc.data(), esc.size(), "\\u%04x", c);
      out += esc.data();
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string json_number(double v) { return shortest(v); }

std::string json_number(long double v) { return shortest(v); }

std::string json_bool(bool b) { return b ? "true" : "false"; }

std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) out += ", ";
    out += items[k];
  }
  return out + "]";
}

json_object& json_object::add(std::string_view key, const std::string& value) {
  // Empty text marks the first member, which opens the object instead of adding a comma.
  text_ += text_.empty() ? "{\n" : ",\n";
  text_ += indent_ + "  " + json_string(key) + ": " + value;
  return *this;
}

// Leaves the text unclosed in the object itself, so members can still be added afterwards.
std::string json_object::done() const {
  return text_.empty() ? "{}" : text_ + "\n" + indent_ + "}";
}
