/*
 * Parses JSON by recursive descent, with one cursor moving forward over the text. The first
 * character after blanks decides which method reads a value, and arrays and objects call back into
 * value() for their contents. A failure records its message and byte and returns false, which each
 * caller passes up, so parsing stops at the first error. read_json starts this on an emptied value
 * and then requires that only blanks follow.
 */
#include "formats/json_value.h"

#include <charconv>
#include <cmath>

namespace {

class json_reader {
 public:
  explicit json_reader(std::string_view text) : text_(text) {}

  bool value(json_value& v, int depth) {
    // Bounds the recursion, and so the stack it takes. The outermost value has depth 0, so a value
    // at depth 64 is still read and one at 65 is refused.
    if (depth > 64) return fail("nested too deeply");
    blanks();
    if (at_ >= text_.size()) return fail("a value expected");
    const char c = text_[at_];
    if (c == '{') return object(v, depth);
    if (c == '[') return array(v, depth);
    if (c == '"') {
      v.what = json_value::kind::string;
      return string(v.text);
    }
    if (word("true")) {
      v.what = json_value::kind::boolean;
      v.boolean = true;
      return true;
    }
    if (word("false")) {
      v.what = json_value::kind::boolean;
      return true;
    }
    if (word("null")) return true;
    return number(v);
  }

  bool end() {
    blanks();
    return at_ == text_.size() || fail("more after the value");
  }

  std::string error;

 private:
  // Returns false so that a caller can fail in one return statement. The byte counts from 0 and is
  // where the cursor stands, which may be past the start of the faulty item.
  bool fail(const std::string& what) {
    error = "at byte " + std::to_string(at_) + ": " + what;
    return false;
  }
  void blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  // Blanks are skipped even when `c` is not found, so the error that follows points at the
  // character found instead.
  bool take(char c) {
    blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool number(json_value& v) {
    const char* begin = text_.data() + at_;
    const auto [end, ec] = std::from_chars(begin, text_.data() + text_.size(), v.number);
    // from_chars also accepts "inf" and "nan", which JSON does not have; the finite test refuses
    // them.
    if (ec != std::errc() || end == begin || !std::isfinite(v.number)) return fail("not a value");
    v.what = json_value::kind::number;
    at_ += static_cast<std::size_t>(end - begin);
    return true;
  }
  bool string(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c == '\\') {
        // A backslash as the last byte leaves the cursor at the end, where the check after the
        // loop reports the missing quote.
        if (at_ >= text_.size()) break;
        const char e = text_[at_++];
        switch (e) {
          case 'n': c = '\n'; break;
          case 't': c = '\t'; break;
          case 'r': c = '\r'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case 'u': {
            unsigned code = 0;
            const auto [end, ec] =
                std::from_chars(text_.data() + at_, text_.data() + std::min(at_ + 4, text_.size()),
                                code, 16);
            if (ec != std::errc() || end != text_.data() + at_ + 4) return fail("a bad \\u escape");
            at_ += 4;
            // The records escape control characters only; others stay as they are.
            if (code >= 0x80) return fail("a \\u escape beyond ASCII");
            c = static_cast<char>(code);
            break;
          }
          // Covers the escaped quote, backslash and slash, which stand for themselves.
          default: c = e;
        }
      }
      out += c;
    }
    if (at_ >= text_.size()) return fail("a string without its closing quote");
    ++at_;
    return true;
  }
  bool array(json_value& v, int depth) {
    v.what = json_value::kind::array;
    ++at_;
    if (take(']')) return true;
    do {
      // The recursive call grows only the new element's own lists, so the reference to it stays
      // valid.
      v.items.emplace_back();
      if (!value(v.items.back(), depth + 1)) return false;
    } while (take(','));
    return take(']') || fail("',' or ']' expected");
  }
  bool object(json_value& v, int depth) {
    v.what = json_value::kind::object;
    ++at_;
    if (take('}')) return true;
    do {
      blanks();
      std::string key;
      if (at_ >= text_.size() || text_[at_] != '"' || !string(key)) {
        // When string() has failed, its more exact message is kept.
        return error.empty() ? fail("a member's name expected") : false;
      }
      if (!take(':')) return fail("':' expected");
      if (!value(v.members[key], depth + 1)) return false;
    } while (take(','));
    return take('}') || fail("',' or '}' expected");
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

const json_value* json_value::find(std::string_view key) const {
  const auto it = members.find(std::string(key));
  return it == members.end() ? nullptr : &it->second;
}

bool read_json(std::string_view text, json_value& value, std::string& error) {
  json_reader reader(text);
  // Strings and arrays are appended to, so what an earlier read left must go first.
  value = {};
  if (reader.value(value, 0) && reader.end()) return true;
  error = reader.error;
  return false;
}
