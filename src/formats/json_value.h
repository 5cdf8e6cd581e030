// A small reader of JSON text, enough for the run's own records: objects,
// arrays, strings (with their escapes), numbers, true, false and null.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct json_value {
  enum class kind : unsigned char { null, boolean, number, string, array, object } what = kind::null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<json_value> items;              // an array's
  std::map<std::string, json_value> members;  // an object's

  // The member `key` of an object; nullptr when there is none.
  const json_value* find(std::string_view key) const;
};

// Reads `text` whole into `value`; false with `error` set ("at byte B: what
// is wrong") when it is not one JSON value.
bool read_json(std::string_view text, json_value& value, std::string& error);
