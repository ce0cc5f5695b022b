/*
 * Tests the JSON writers and readers for Task and Member. Writers emit compact objects with keys
 * in field order and escape only what JSON requires. Readers accept an object keyed by field name
 * or an array of fields in order. Other values are refused with a message naming the value found,
 * as described by describe_json_value, and what was expected.
 */
#include "store/json_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovu {
namespace {

Json parse(const std::string& text) { return Json::parse(text); }

// Aggregate order sets the fields as file, from, to, title, due, ref, status, created, body, the
// same order the writer gives the keys.
Task sample_task() {
  return Task{"inbox/task_20260101090000_x.md",
              "山田",
              "佐藤",
              "見積もり \"A\"",
              "2026-01-31",
              "C:\\docs\\a.txt",
              "open",
              "2026-01-01T09:00:00+09:00",
              "line 1\nline 2"};
}

TEST(JsonWriters, EmptyTaskHasAllNineKeysInFieldOrder) {
  EXPECT_EQ(
      task_to_json(Task{}),
      R"({"file":"","from":"","to":"","title":"","due":"","ref":"","status":"","created":"","body":""})");
}

TEST(JsonWriters, ListsAndMembers) {
  EXPECT_EQ(tasks_to_json({}), "[]");
  EXPECT_EQ(members_to_json({}), "[]");
  Task a;
  a.title = "a";
  Task b;
  b.title = "b";
  const std::string empty_but_title =
      R"({"file":"","from":"","to":"","title":"%","due":"","ref":"","status":"","created":"","body":""})";
  std::string first = empty_but_title, second = empty_but_title;
  first.replace(first.find('%'), 1, "a");
  second.replace(second.find('%'), 1, "b");
  EXPECT_EQ(tasks_to_json({a, b}), "[" + first + "," + second + "]");
  EXPECT_EQ(member_to_json(Member{"山田", "やまだ", "🐱"}),
            R"({"name":"山田","yomi":"やまだ","icon":"🐱"})");
  EXPECT_EQ(members_to_json({Member{"a", "", ""}, Member{}}),
            R"([{"name":"a","yomi":"","icon":""},{"name":"","yomi":"","icon":""}])");
}

TEST(JsonWriters, QuoteEscapesOnlyQuoteBackslashAndControls) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x0b\x1b", R"("\u000b\u001b")"},
      {"a/b\x7f", "\"a/b\x7f\""},
      {"é依頼", "\"é依頼\""},
      {"line\n\"q\"", R"("line\n\"q\"")"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(json_quote(text), quoted) << quoted;
}

TEST(JsonWriters, WrittenTaskReadsBackUnchanged) {
  Task task = sample_task();
  // With a count of 13 the body takes the literal's 12 characters plus its terminating NUL, so a
  // NUL byte also has to survive writing and reading back.
  task.body = std::string("tab\there\x01\x7f\r\n", 13);
  const auto read = task_from_json_value(parse(task_to_json(task)));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, task);
  const auto members = members_from_json_array(parse(members_to_json({{"a\\", "\"", "😀"}})));
  ASSERT_TRUE(members.ok());
  EXPECT_EQ(members->at(0), (Member{"a\\", "\"", "😀"}));
}

TEST(JsonDescribe, EachKindOfValue) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-5", "integer `-5`"},
      {"0", "integer `0`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"18446744073709551616", "floating point `18446744073709552000.0`"},
      {"1.5", "floating point `1.5`"},
      {"1.0", "floating point `1.0`"},
      {"1e2", "floating point `100.0`"},
      {"-0.0", "floating point `-0.0`"},
      {"0.1", "floating point `0.1`"},
      {"-2.5e-3", "floating point `-0.0025`"},
      {"1e-7", "floating point `0.0000001`"},
      {"123456.789e3", "floating point `123456789.0`"},
      {"1e300", "floating point `1" + std::string(300, '0') + ".0`"},
      {"5e-324", "floating point `0." + std::string(323, '0') + "5`"},
      {R"("abc")", R"(string "abc")"},
      {R"("")", R"(string "")"},
      {R"("a\"b\\c")", R"(string "a\"b\\c")"},
      {R"("\t\n\r")", R"(string "\t\n\r")"},
      {R"("\u0000\u0001\u001b\u007f\u0085")", R"(string "\u{0}\u{1}\u{1b}\u{7f}\u{85}")"},
      {R"("é 依頼/'")", R"(string "é 依頼/'")"},
      {"[1]", "sequence"},
      {"[]", "sequence"},
      {"{}", "map"},
      {R"({"a":1})", "map"},
  };
  for (const auto& [json, what] : cases) EXPECT_EQ(describe_json_value(parse(json)), what) << json;
}

TEST(JsonDescribe, IllFormedUtf8InAStringDoesNotBreakTheText) {
  // Ill-formed UTF-8 is replaced rather than copied, so the description stays valid UTF-8.
  const Json value = std::string("a\xff\xc3(b\xe6\x97");
  EXPECT_EQ(describe_json_value(value),
            "string \"a\xEF\xBF\xBD\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD\"");
  // invalid_type_text joins the found value's description and the expected phrase into the full
  // refusal.
  EXPECT_EQ(invalid_type_text(Json(nullptr), "a string"), "invalid type: null, expected a string");
}

Task with_title(std::string title) {
  Task task;
  task.title = std::move(title);
  return task;
}

// An empty error marks a case that must be accepted, with task as the expected result; otherwise
// task is not compared.
struct TaskCase {
  std::string json;
  Task task;          // when accepted
  std::string error;  // when refused
};

TEST(TaskReaders, ObjectAndArrayForms) {
  Task full = sample_task();
  // Keys match case-sensitively, unknown keys are ignored whatever they hold, and null is refused,
  // not read as empty. With several bad keys, the first in sorted key order is reported: body
  // before title, created before due. Array elements are read in order, so a bad type at index 1
  // is reported first, while a tenth element gives the length error before its own type is
  // checked.
  const std::vector<TaskCase> cases = {
      {"{}", Task{}, ""},
      {"[]", Task{}, ""},
      {task_to_json(full), full, ""},
      {R"(["inbox/a.md","from","to","title","due","ref","done","created","body"])",
       Task{"inbox/a.md", "from", "to", "title", "due", "ref", "done", "created", "body"}, ""},
      {R"(["f","a"])", Task{"f", "a", "", "", "", "", "", "", ""}, ""},
      {R"({"title":null})", {}, "invalid type: null, expected a string"},
      {R"({"Title":"x"})", Task{}, ""},
      {R"({"title":1,"body":2})", {}, "invalid type: integer `2`, expected a string"},
      {R"({"title":"x","extra":[1,2,{"a":null}]})", with_title("x"), ""},
      {R"({"title":"x","zzz":null,"aaa":5})", with_title("x"), ""},
      {R"({"due":true,"created":false})", {}, "invalid type: boolean `false`, expected a string"},
      {R"({"ref":1.5})", {}, "invalid type: floating point `1.5`, expected a string"},
      {R"({"status":[]})", {}, "invalid type: sequence, expected a string"},
      {R"({"file":{}})", {}, "invalid type: map, expected a string"},
      {R"(["0","1","2","3","4","5","6","7","8","9"])",
       {},
       "invalid length 10, expected fewer elements in array"},
      {R"(["0","1","2","3","4","5","6","7","8",9])",
       {},
       "invalid length 10, expected fewer elements in array"},
      {R"(["0",1,"2","3","4","5","6","7","8","9"])",
       {},
       "invalid type: integer `1`, expected a string"},
      {R"(["a",null])", {}, "invalid type: null, expected a string"},
      {R"("abc")", {}, R"(invalid type: string "abc", expected struct Task)"},
      {"5", {}, "invalid type: integer `5`, expected struct Task"},
      {"-1.0", {}, "invalid type: floating point `-1.0`, expected struct Task"},
      {"true", {}, "invalid type: boolean `true`, expected struct Task"},
      {"null", {}, "invalid type: null, expected struct Task"},
  };
  for (const auto& c : cases) {
    const auto read = task_from_json_value(parse(c.json));
    if (c.error.empty()) {
      ASSERT_TRUE(read.ok()) << c.json << ": " << read.error();
      EXPECT_EQ(*read, c.task) << c.json;
    } else {
      ASSERT_FALSE(read.ok()) << c.json;
      EXPECT_EQ(read.error(), c.error) << c.json;
    }
  }
}

TEST(TaskReaders, EachFormRefusesTheOtherKindAsATask) {
  // task_from_json takes only objects and task_from_json_array only arrays; each refuses the other
  // form as not a Task.
  EXPECT_EQ(task_from_json(parse("[]")).error(), "invalid type: sequence, expected struct Task");
  EXPECT_EQ(task_from_json_array(parse("{}")).error(), "invalid type: map, expected struct Task");
}

TEST(TaskReaders, RepeatedKeyInJsonTextKeepsTheLastOccurrence) {
  // Json::parse keeps only the last of repeated keys, so the integer title never reaches the
  // reader, and a bad last value is refused.
  const auto read = task_from_json_value(parse(R"({"title":1,"title":"first","title":"last"})"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->title, "last");
  const auto refused = task_from_json_value(parse(R"({"title":"ok","title":false})"));
  EXPECT_EQ(refused.error(), "invalid type: boolean `false`, expected a string");
}

struct MemberCase {
  std::string json;
  Member member;
  std::string error;
};

TEST(MemberReaders, ObjectAndArrayForms) {
  // The object form requires name, while yomi and icon default to empty. The array form takes one
  // to three elements: an empty array names the three expected elements, and a fourth element is a
  // length error.
  const std::vector<MemberCase> cases = {
      {R"({"name":"山田","yomi":"やまだ","icon":"🐱"})", {"山田", "やまだ", "🐱"}, ""},
      {R"({"name":""})", {"", "", ""}, ""},
      {R"({"name":"a","other":5})", {"a", "", ""}, ""},
      {R"({"yomi":"やまだ"})", {}, "missing field `name`"},
      {"{}", {}, "missing field `name`"},
      {R"({"Name":"a"})", {}, "missing field `name`"},
      {R"({"name":null})", {}, "invalid type: null, expected a string"},
      // icon sorts before name, so its refusal wins over the missing name.
      {R"({"icon":7})", {}, "invalid type: integer `7`, expected a string"},
      {R"({"name":"a","yomi":1,"icon":2})", {}, "invalid type: integer `2`, expected a string"},
      {R"(["a"])", {"a", "", ""}, ""},
      {R"(["a","b"])", {"a", "b", ""}, ""},
      {R"(["a","b","c"])", {"a", "b", "c"}, ""},
      {"[]", {}, "invalid length 0, expected struct Member with 3 elements"},
      {R"(["a","b","c","d"])", {}, "invalid length 4, expected fewer elements in array"},
      {R"(["a",2,"c","d"])", {}, "invalid type: integer `2`, expected a string"},
      {"[5]", {}, "invalid type: integer `5`, expected a string"},
      {"5", {}, "invalid type: integer `5`, expected struct Member"},
      {R"("a")", {}, R"(invalid type: string "a", expected struct Member)"},
      {"null", {}, "invalid type: null, expected struct Member"},
  };
  for (const auto& c : cases) {
    const auto read = member_from_json_value(parse(c.json));
    if (c.error.empty()) {
      ASSERT_TRUE(read.ok()) << c.json << ": " << read.error();
      EXPECT_EQ(*read, c.member) << c.json;
    } else {
      ASSERT_FALSE(read.ok()) << c.json;
      EXPECT_EQ(read.error(), c.error) << c.json;
    }
  }
}

TEST(MemberReaders, ListStopsAtTheFirstRefusedElement) {
  // Object and array members can be mixed in one list.
  const auto ok = members_from_json_array(parse(R"([{"name":"a"},["b","び"],{"name":"c"}])"));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(*ok, (std::vector<Member>{{"a", "", ""}, {"b", "び", ""}, {"c", "", ""}}));

  // Elements are read in order and the first refusal is returned, so integer 5 wins over the later
  // missing name, and swapping them reverses the result.
  EXPECT_EQ(members_from_json_array(parse(R"([{"name":"a"},5,{"yomi":"x"}])")).error(),
            "invalid type: integer `5`, expected struct Member");
  EXPECT_EQ(members_from_json_array(parse(R"([{"name":"a"},{"yomi":"x"},5])")).error(),
            "missing field `name`");
  EXPECT_TRUE(members_from_json_array(parse("[]"))->empty());
  // A non-array list is refused with the same words read_json_array uses, without a position.
  EXPECT_EQ(members_from_json_array(parse("{}")).error(), "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace tovu
