/*
 * Tests that render_task writes a fixed front-matter layout and that parse_task reads it back.
 * quote_value escapes each quoted header value, and parse_task trims, unquotes and unescapes
 * values and trims the body. The round-trip tests feed render_task's output straight into
 * parse_task, so a change to either side must keep the two matched. The hand-written table pins
 * which texts parse_task takes as a task at all and how it treats odd header lines.
 */
#include "store/task_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovu {
namespace {

// Fields go in aggregate order: file, from, to, title, due, ref, status, created, body. The body
// has blanks and a blank line at both ends and a CR LF inside; FixedLayout shows the ends trimmed
// and the inner "\r\n" kept.
Task sample_task() {
  return Task{"inbox/task_20260101090000_x.md",
              "山田",
              "佐藤",
              "見積もり",
              "2026-01-31",
              "https://example.com/a?b=c",
              "open",
              "2026-01-01T09:00:00+09:00",
              "  \n詳細は\r\n後で\n\n "};
}

// The layout is the opening marker, seven keys in fixed order with every value quoted except
// status, the closing marker, one blank line, then the trimmed body and a final line feed.
TEST(RenderTask, FixedLayout) {
  EXPECT_EQ(render_task(sample_task()),
            "---\n"
            "from: \"山田\"\n"
            "to: \"佐藤\"\n"
            "title: \"見積もり\"\n"
            "due: \"2026-01-31\"\n"
            "ref: \"https://example.com/a?b=c\"\n"
            "status: open\n"
            "created: \"2026-01-01T09:00:00+09:00\"\n"
            "---\n"
            "\n"
            "詳細は\r\n後で\n");
}

// file is never written. A body of only blanks, the ideographic space among them, trims to empty,
// so the text ends with the closing marker, the blank line and an empty body line. An empty status
// is still written as "open".
TEST(RenderTask, EmptyTaskWritesEveryKeyAndOpenStatus) {
  Task task;
  task.file = "inbox/ignored.md";
  task.body = " \n\t\u3000\n";
  EXPECT_EQ(render_task(task),
            "---\nfrom: \"\"\nto: \"\"\ntitle: \"\"\ndue: \"\"\nref: \"\"\nstatus: open\n"
            "created: \"\"\n---\n\n\n");
}

// status goes out raw, so quotes in it are not escaped; on reading it is trimmed and unescaped
// like any unquoted value.
TEST(RenderTask, StatusIsWrittenUnquoted) {
  Task task;
  task.status = "done";
  EXPECT_NE(render_task(task).find("\nstatus: done\n"), std::string::npos);
  task.status = "待ち \"x\"";
  EXPECT_NE(render_task(task).find("\nstatus: 待ち \"x\"\n"), std::string::npos);
}

// Backslashes are doubled before quotes are escaped. For the input backslash-quote this gives `\\`
// then `\"`, wrapped in quotes. Tab, CR and non-ASCII bytes pass through unchanged.
TEST(QuoteValue, EscapesBackslashThenQuoteOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {R"(\")", R"("\\\"")"},
      {"tab\tcr\r:é", "\"tab\tcr\r:é\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(quote_value(text), quoted) << text;
}

// Each value goes into all six quoted fields and must come back byte for byte. Blanks at the ends
// survive because they sit inside quotes; so do a lone quote, a trailing backslash, a CR at the
// end, a marker-like "---" and ill-formed UTF-8.
TEST(TaskFileRoundTrip, HeaderValuesComeBackExactly) {
  const std::vector<std::string> values = {
      "",
      R"(a"b\c)",
      "  both ends  ",
      "\u3000ideographic\u3000",
      R"(C:\docs\a.txt)",
      "a:b:c",
      "\"quoted\"",
      "\"",
      "\\",
      "ends with backslash\\",
      "tab\tand cr\r inside",
      "cr at end\r",
      "---",
      "[link](https://example.com)",
      "invalid \xff\xfe utf-8",
  };
  for (const auto& value : values) {
    Task task = sample_task();
    task.from = task.to = task.title = task.due = task.ref = task.created = value;
    // file comes from parse_task's second argument, never from the text; the body is
    // sample_task's, trimmed.
    const auto read = parse_task(render_task(task), "archive/x.md");
    ASSERT_TRUE(read.has_value()) << value;
    EXPECT_EQ(read->from, value);
    EXPECT_EQ(read->to, value);
    EXPECT_EQ(read->title, value);
    EXPECT_EQ(read->due, value);
    EXPECT_EQ(read->ref, value);
    EXPECT_EQ(read->created, value);
    EXPECT_EQ(read->file, "archive/x.md");
    EXPECT_EQ(read->body, "詳細は\r\n後で");
  }
}

// Because status is unquoted, " later " reads back trimmed and a\b loses its backslash as an
// escape; an empty status was written as "open".
TEST(TaskFileRoundTrip, StatusAndBody) {
  const std::vector<std::pair<std::string, std::string>> statuses = {
      {"open", "open"}, {"done", "done"}, {"", "open"}, {" later ", "later"}, {"a\\b", "ab"}};
  for (const auto& [written, read_back] : statuses) {
    Task task;
    task.status = written;
    EXPECT_EQ(parse_task(render_task(task), "inbox/a.md")->status, read_back) << written;
  }
  Task task;
  // Blank lines around the body are dropped, but marker lines inside it stay, since only the first
  // closing marker ends the header.
  task.body = "\n  note  \n\n";
  EXPECT_EQ(parse_task(render_task(task), "inbox/a.md")->body, "note");
  task.body = "first\n---\nstill the note\n---";
  EXPECT_EQ(parse_task(render_task(task), "inbox/a.md")->body, task.body);
}

// A line feed inside a header value must not let the rest of it be read as header lines.
TEST(TaskFileRoundTrip, LineFeedInHeaderValueCannotForgeFields) {
  Task task;
  task.title = "x\nstatus: done\n---\nforged";
  task.status = "open\nfrom: \"someone\"";
  const std::string text = render_task(task);
  const auto read = parse_task(text, "inbox/a.md");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->title, "x status: done --- forged");
  EXPECT_EQ(read->status, "open from: \"someone\"");
  EXPECT_EQ(read->from, "");
  EXPECT_EQ(read->body, "");
}

// expected is compared only when is_request holds, that is, when parse_task returns a value.
struct ParseCase {
  std::string name;
  std::string text;
  bool is_request;
  Task expected;  // file is "inbox/a.md"
};

// Every other header field stays empty; the status defaults to "open" because a text with no
// status line reads as open.
Task expect(std::string title, std::string body = "", std::string status = "open") {
  Task task;
  task.file = "inbox/a.md";
  task.title = std::move(title);
  task.body = std::move(body);
  task.status = std::move(status);
  return task;
}

// Rejected: text that does not start at byte zero with exactly "---" and a line feed (CR LF, a
// byte-order mark, a leading blank, a fourth hyphen), text with no closing marker, and a closing
// marker right after the opening. Keys are matched by case after trimming. A value runs from the
// first ASCII colon and is trimmed, and one quote alone is kept as text. Backslash escapes apply
// outside quotes too, so C:\docs\a.txt reads as C:docsa.txt. A repeated key keeps its last value,
// and text after the closing marker on its line starts the body.
TEST(ParseTask, HandWrittenFiles) {
  Task path_ref = expect("");
  path_ref.ref = "C:docsa.txt";
  Task second_due = expect("");
  second_due.due = "2026-02-02";
  Task colons = expect("");
  colons.ref = "a:b:c";
  const std::vector<ParseCase> cases = {
      {"empty text", "", false, {}},
      {"only the marker", "---", false, {}},
      {"no closing marker", "---\ntitle: x\n", false, {}},
      {"windows line ends", "---\r\ntitle: x\r\n---\r\n", false, {}},
      {"byte-order mark", "\xef\xbb\xbf---\ntitle: x\n---\n", false, {}},
      {"leading blank", " ---\ntitle: x\n---\n", false, {}},
      {"fourth hyphen", "----\ntitle: x\n---\n", false, {}},
      {"markers directly adjacent", "---\n---\nbody\n", false, {}},
      {"empty header line", "---\n\n---", true, expect("")},
      {"closing marker ends the text", "---\ntitle: x\n---", true, expect("x")},
      {"rest of closing line is body", "---\n\n---x\nfoo\n", true, expect("", "x\nfoo")},
      {"CR LF lines after the opening", "---\ntitle: \"x\"\r\n\r\n---\r\n\r\nnote\r\n", true,
       expect("x", "note")},
      {"key differs in case", "---\n  Title : x\n---\n", true, expect("")},
      {"blanks around key and value", "---\n  title  :  \"x\"  \n---\n", true, expect("x")},
      {"blanks kept inside quotes", "---\ntitle: \" x \"\n---\n", true, expect(" x ")},
      {"unquoted windows path", "---\nref: C:\\docs\\a.txt\n---\n", true, path_ref},
      {"quote only at start", "---\ntitle: \"abc\n---\n", true, expect("\"abc")},
      {"single quote character", "---\ntitle: \"\n---\n", true, expect("\"")},
      {"two quotes", "---\ntitle: \"\"\n---\n", true, expect("")},
      {"escaped letter", "---\ntitle: a\\nb\\\n---\n", true, expect("anb")},
      {"last of repeated keys", "---\ndue: 2026-01-01\ndue: 2026-02-02\n---\n", true, second_due},
      {"further colons kept", "---\nref: a:b:c\n---\n", true, colons},
      {"full-width colon", "---\ntitle： x\n---\n", true, expect("")},
      {"line without colon", "---\njust words\ntitle: x\n---\n", true, expect("x")},
      {"empty key", "---\n: x\n---\n", true, expect("")},
      {"file and body keys ignored", "---\nfile: other.md\nbody: b\n---\n", true, expect("")},
      {"empty status line", "---\nstatus:\n---\n", true, expect("", "", "")},
      {"no status line", "---\ntitle: x\n---\n", true, expect("x")},
      {"ideographic blanks trimmed", "---\ntitle:\u3000x\u3000\n---\n\u3000b\u3000", true,
       expect("x", "b")},
      {"body with marker lines", "---\ntitle: x\n---\n\na\n---\nb\n", true,
       expect("x", "a\n---\nb")},
      {"ill-formed bytes", "---\ntitle: \xff\n---\n\xc3", true, expect("\xff", "\xc3")},
  };
  for (const auto& c : cases) {
    const auto read = parse_task(c.text, "inbox/a.md");
    ASSERT_EQ(read.has_value(), c.is_request) << c.name;
    if (read) {
      EXPECT_EQ(*read, c.expected) << c.name;
    }
  }
}

// The title a"b\c is written in the file as "a\"b\\c" and parses back unchanged.
TEST(ParseTask, WriterEscapesRoundTripSpecialTitle) {
  Task task;
  task.title = "a\"b\\c";
  const std::string text = render_task(task);
  EXPECT_NE(text.find("\ntitle: \"a\\\"b\\\\c\"\n"), std::string::npos);
  EXPECT_EQ(parse_task(text, "inbox/a.md")->title, task.title);
}

}  // namespace
}  // namespace tovu
