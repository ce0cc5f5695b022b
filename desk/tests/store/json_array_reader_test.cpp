/*
 * Tests read_json_array, which parses text that must hold one JSON array. It returns the array as
 * Json, or an error naming the fault with a line and column. The refusal table fixes the wording
 * and position for each kind of fault. The other tests check values of every kind and the nesting
 * limit.
 */
#include "store/json_array_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace tovu {
namespace {

TEST(ReadJsonArray, RefusalsNameWhatAndWhere) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"abc", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
      {"[] x", "trailing characters at line 1 column 4"},
      {"[][]", "trailing characters at line 1 column 3"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {"\n  {\"name\": \"a\"}", "invalid type: map, expected a sequence at line 2 column 2"},
      {"5", "invalid type: integer `5`, expected a sequence at line 1 column 1"},
      {"-1.5", "invalid type: floating point `-1.5`, expected a sequence at line 1 column 4"},
      {"\"abc\"", "invalid type: string \"abc\", expected a sequence at line 1 column 5"},
      {"null", "invalid type: null, expected a sequence at line 1 column 4"},
      {"true", "invalid type: boolean `true`, expected a sequence at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[\n  {\"name\": \"a\",}\n]", "trailing comma at line 2 column 16"},
      {"[{\"a\" 1}]", "expected `:` at line 1 column 7"},
      {"[{1:2}]", "key must be a string at line 1 column 3"},
      {"[{\"a\":1 \"b\":2}]", "expected `,` or `}` at line 1 column 9"},
      {"[{\"a\":", "EOF while parsing a value at line 1 column 6"},
      {"[{\"a\":1", "EOF while parsing an object at line 1 column 7"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"[nul", "EOF while parsing a value at line 1 column 4"},
      {"[01]", "invalid number at line 1 column 3"},
      {"[-]", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[1e]", "invalid number at line 1 column 4"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"[\"a", "EOF while parsing a string at line 1 column 3"},
      {"[\"a\\x\"]", "invalid escape at line 1 column 5"},
      {"[\"\\u12G4\"]", "invalid escape at line 1 column 8"},
      {"[\"\\u12\"]", "invalid escape at line 1 column 8"},
      {"[\"\\u12", "EOF while parsing a string at line 1 column 6"},
      {"[\"\\uDC00\"]", "lone leading surrogate in hex escape at line 1 column 8"},
      {"[\"\\uD83Dx\"]", "unexpected end of hex escape at line 1 column 9"},
      {"[\"\\uD83D\\u0041\"]", "lone leading surrogate in hex escape at line 1 column 14"},
      {"[\"a\tb\"]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 4"},
      {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& c : cases) {
    const auto read = read_json_array(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

TEST(ReadJsonArray, ReadsValuesOfEveryKind) {
  // Leading space, tab, carriage return and line feed, and a trailing line feed, are all accepted
  // around the array.
  const auto read = read_json_array(
      " \t\r\n[\"A\\n\\\"\\u00e9\\uD83D\\uDE00\", -5, -0, 7, 18446744073709551616, 1.5e-400, true, "
      "null, {\"k\": 1, \"k\": [2]}, []]\n");
  ASSERT_TRUE(read.ok()) << read.error();
  const Json& a = *read;
  ASSERT_EQ(a.size(), 10u);
  // Escapes decode to UTF-8, and a surrogate pair is joined into one character.
  EXPECT_EQ(a[0], "A\n\"é😀");
  EXPECT_TRUE(a[1].is_number_integer() && a[1] == -5);
  EXPECT_TRUE(a[2].is_number_float());  // -0 stays floating point, unlike 0
  EXPECT_TRUE(a[3].is_number_unsigned() && a[3] == 7);
  // This number is 2^64, one past the largest unsigned 64-bit value, so it is kept as floating
  // point instead of being refused.
  EXPECT_TRUE(a[4].is_number_float());
  // 1.5e-400 underflows to zero and is accepted, unlike 1e400, which is refused as out of range.
  EXPECT_EQ(a[5], 0.0);
  EXPECT_EQ(a[6], true);
  EXPECT_TRUE(a[7].is_null());
  EXPECT_EQ(a[8], Json::parse(R"({"k": [2]})"));  // the last of a repeated key
  EXPECT_EQ(a[9], Json::array());
}

TEST(ReadJsonArray, NestingBelowTheLimitIsRead) {
  // 127 nested arrays are read, while the 128 opening brackets in the refusal table exceed the
  // limit.
  const auto read = read_json_array(std::string(127, '[') + std::string(127, ']'));
  EXPECT_TRUE(read.ok()) << read.error();
}

}  // namespace
}  // namespace tovu
