// The one JSON writer: whatever a record or report holds (a path with a
// quote, a message with a control character, a number of any size) must
// read back as it was written.
#include "formats/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formats/json_value.h"

namespace {

json_value read_back(const std::string& text) {
  json_value v;
  std::string error;
  EXPECT_TRUE(read_json(text, v, error)) << text << ": " << error;
  return v;
}

TEST(JsonWriter, StringsReadBackAsTheyWere) {
  for (const std::string& s : {std::string("out/run \"A\"/"), std::string("a\\b"),
                              std::string("line\nbreak\ttab\rret"), std::string("\x01\x1f end"),
                              std::string("Vorn.n5 – ü"), std::string()}) {
    const json_value v = read_back(json_string(s));
    EXPECT_EQ(v.what, json_value::kind::string);
    EXPECT_EQ(v.text, s);
  }
}

TEST(JsonWriter, NumbersAreShortestAndReadBackExactly) {
  EXPECT_EQ(json_number(0.1), "0.1");
  EXPECT_EQ(json_number(3.0), "3");
  for (const double d : {0.1, 1.0 / 3, 1e-300, 1.7976931348623157e308, -2.5e-7}) {
    EXPECT_EQ(read_back(json_number(d)).number, d);
  }
  // A count beyond what a double holds keeps its exponent.
  EXPECT_EQ(json_number(1e1000L), "1e+1000");
  EXPECT_EQ(json_number(std::nan("")), "null");
  EXPECT_EQ(json_number(INFINITY), "null");
}

TEST(JsonWriter, ObjectsAndListsNest) {
  json_object inner("  ");
  inner.add("k", json_list({"1", json_string("x\"y")}));
  json_object outer;
  outer.add("inner", inner.done()).add("empty", json_object("  ").done());
  const json_value v = read_back(outer.done());
  ASSERT_NE(v.find("inner"), nullptr);
  const json_value* k = v.find("inner")->find("k");
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->items.size(), 2U);
  EXPECT_EQ(k->items[1].text, "x\"y");
  EXPECT_EQ(v.find("empty")->what, json_value::kind::object);
  EXPECT_EQ(outer.done(), "{\n  \"inner\": {\n    \"k\": [1, \"x\\\"y\"]\n  },\n  \"empty\": {}\n}");
}

}  // namespace
