// The six store commands as the page calls them: JSON text in, the real store on a temp folder,
// compact JSON or the store's own text out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "command_fixture.h"
#include "store/json_forms.h"
#include "store/members_file.h"
#include "store/task_ops.h"

namespace tovu {
namespace {

using testing::CommandFixture;
using testing::TempDir;

// An expected failure: the command, its JSON arguments and the store's text, which must pass
// through unchanged.
struct Refusal {
  std::string command;
  std::string args;
  std::string text;
};

// The root path as a JSON string literal, escaped so it can be spliced into argument text.
std::string quoted(const TempDir& dir) { return Json(dir.str()).dump(); }

// A declined call fails the test but still returns a default Answer, so the caller's later checks
// run on a value.
Answer must_call(CommandFixture& fixture, const std::string& name, const std::string& args) {
  auto answer = fixture.call(name, args);
  EXPECT_TRUE(answer) << name;
  return answer.value_or(Answer{});
}

TEST(DispatcherStore, CreateListArchiveUnarchive) {
  TempDir root;
  CommandFixture fixture;
  // As the page sends it, with the extra keys a page may add.
  const std::string create =
      R"({"root":)" + quoted(root) +
      R"(,"task":{"file":"","from":"佐藤","to":"鈴木","title":"見積もり \"A\"",)"
      R"("due":"2026-12-20","ref":"https://example.com/a","status":"",)"
      R"("created":"","body":"よろしく\nお願いします","rootName":"x"},)"
      R"("app":{"x":1},"extra":[1,2]})";
  // The page's empty file, status and created values are not kept: the answer carries an inbox
  // path from the store and status open.
  Answer created = must_call(fixture, "create_task", create);
  ASSERT_TRUE(created.ok) << created.text;
  // Parsing the answer and serialising it again must give the same text, so the answer is exactly
  // the store's compact form.
  auto task = task_from_json_value(Json::parse(created.text));
  ASSERT_TRUE(task);
  EXPECT_EQ(created.text, task_to_json(*task));  // compact, keys in field order
  EXPECT_EQ(task->from, "佐藤");
  EXPECT_EQ(task->title, "見積もり \"A\"");
  EXPECT_EQ(task->body, "よろしく\nお願いします");
  EXPECT_EQ(task->status, "open");
  EXPECT_EQ(task->file.rfind("inbox/task_", 0), 0u) << task->file;
  EXPECT_TRUE(std::filesystem::exists(root.path() / task->file));

  Answer listed = must_call(fixture, "list_tasks", R"({"root":)" + quoted(root) + "}");
  ASSERT_TRUE(listed.ok) << listed.text;
  // The list holds the one task, in the same form create_task answered.
  EXPECT_EQ(listed.text, "[" + created.text + "]");

  const std::string move_args =
      R"({"root":)" + quoted(root) + R"(,"file":)" + Json(task->file).dump() + "}";
  // archive_task moves the file from inbox/ to archive/ and marks it done, so the old path must
  // vanish.
  Answer archived = must_call(fixture, "archive_task", move_args);
  ASSERT_TRUE(archived.ok) << archived.text;
  auto done = task_from_json_value(Json::parse(archived.text));
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, "done");
  EXPECT_EQ(done->file.rfind("archive/", 0), 0u) << done->file;
  EXPECT_FALSE(std::filesystem::exists(root.path() / task->file));
  EXPECT_TRUE(std::filesystem::exists(root.path() / done->file));

  Answer reopened =
      must_call(fixture, "unarchive_task",
                R"({"root":)" + quoted(root) + R"(,"file":)" + Json(done->file).dump() + "}");
  ASSERT_TRUE(reopened.ok) << reopened.text;
  auto open = task_from_json_value(Json::parse(reopened.text));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->status, "open");
  // Unarchiving restores the original inbox path rather than choosing a new name.
  EXPECT_EQ(open->file, task->file);
}

// In the array form, the second to fourth positions fill from, to and title, as the checks below
// show.
TEST(DispatcherStore, TaskInArrayFormIsAccepted) {
  TempDir root;
  CommandFixture fixture;
  Answer created = must_call(fixture, "create_task",
                             R"({"root":)" + quoted(root) + R"(,"task":["","a","b","題"]})");
  ASSERT_TRUE(created.ok) << created.text;
  auto task = task_from_json_value(Json::parse(created.text));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->from, "a");
  EXPECT_EQ(task->to, "b");
  EXPECT_EQ(task->title, "題");
}

TEST(DispatcherStore, MembersRoundTrip) {
  TempDir root;
  CommandFixture fixture;
  // A root without members.json reads as an empty list, not an error.
  Answer none = must_call(fixture, "read_members", R"({"root":)" + quoted(root) + "}");
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.text, "[]");

  // Members may be objects with extra keys, which are dropped, or arrays. A missing yomi or icon
  // reads back as an empty string.
  Answer written = must_call(
      fixture, "write_members",
      R"({"root":)" + quoted(root) +
          R"(,"members":[{"name":"佐藤","yomi":"さとう","icon":"🐱","x":1},["b"]],"app":null})");
  EXPECT_TRUE(written.ok) << written.text;
  EXPECT_EQ(written.text, "null");
  EXPECT_TRUE(std::filesystem::exists(root.path() / "members.json"));

  Answer read = must_call(fixture, "read_members", R"({"root":)" + quoted(root) + "}");
  EXPECT_TRUE(read.ok) << read.text;
  EXPECT_EQ(read.text,
            R"([{"name":"佐藤","yomi":"さとう","icon":"🐱"},{"name":"b","yomi":"","icon":""}])");
}

TEST(DispatcherStore, StoreFailuresPassThroughUnchanged) {
  TempDir root;
  CommandFixture fixture;
  const std::string r = quoted(root);
  std::filesystem::create_directories(root.path() / "inbox");
  // The \xE9 byte on its own makes this file invalid UTF-8, which makes listing the inbox fail.
  std::ofstream(root.path() / "inbox" / "bad.md") << "---\ntitle: caf\xE9\n---\n";

  // archive_task accepts only files directly under inbox/, and unarchive_task only files directly
  // under archive/. These texts and the OS error come from the store unchanged.
  const Refusal cases[] = {
      {"list_tasks", R"({"root":)" + r + "}", "stream did not contain valid UTF-8"},
      {"archive_task", R"({"root":)" + r + R"(,"file":"archive/x.md"})",
       "inbox/ 直下のファイルだけ完了にできます"},
      {"unarchive_task", R"({"root":)" + r + R"(,"file":"inbox/x.md"})",
       "archive/ 直下のファイルだけ未完了に戻せます"},
      {"archive_task", R"({"root":)" + r + R"(,"file":"inbox/missing.md"})",
       "No such file or directory (os error 2)"},
  };
  for (const Refusal& c : cases) {
    Answer answer = must_call(fixture, c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
    EXPECT_EQ(answer.text, c.text) << c.command << " " << c.args;
  }

  std::filesystem::create_directories(root.path() / "broken");
  // Truncated JSON. The expected text is taken from read_members itself, so the test pins
  // pass-through rather than a wording.
  std::ofstream(root.path() / "broken" / "members.json") << "[{\"name\":";
  const std::string broken = (root.path() / "broken").string();
  Answer members = must_call(fixture, "read_members", R"({"root":)" + Json(broken).dump() + "}");
  auto direct = read_members(broken);
  ASSERT_FALSE(direct.ok());
  EXPECT_FALSE(members.ok);
  EXPECT_EQ(members.text, direct.error());
}

}  // namespace
}  // namespace tovu
