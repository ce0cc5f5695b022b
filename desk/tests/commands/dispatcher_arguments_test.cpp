// Argument reading: the exact texts the page sees when a call is refused, and that a refused
// call reaches neither the store nor a facility.
#include <gtest/gtest.h>

#include <filesystem>

#include "command_fixture.h"
#include "commands/arguments.h"

namespace tovu {
namespace {

using testing::CommandFixture;
using testing::TempDir;

// One refused call: the command name, its arguments as JSON text, and the exact error text the
// answer must carry.
struct Refusal {
  const char* command;
  const char* args;  // JSON text as the page sends it
  const char* text;
};

TEST(DispatcherArguments, RefusedCallsAnswerTheExactText) {
  // Each case has one fault, except where a comment says otherwise. When two keys are bad, the
  // expected text names the key the command reads first, so these cases also pin the order in
  // which keys are read.
  const Refusal cases[] = {
      {"list_tasks", R"({})",
       "invalid args `root` for command `list_tasks`: command list_tasks missing required key "
       "root"},
      {"archive_task", R"({"root":5})",
       "invalid args `root` for command `archive_task`: invalid type: integer `5`, expected a "
       "string"},
      // root is refused first; the bad task is never looked at.
      {"create_task", R"({"task":"abc"})",
       "invalid args `root` for command `create_task`: command create_task missing required "
       "key root"},
      {"create_task", R"({"root":"/r","task":"abc"})",
       "invalid args `task` for command `create_task`: invalid type: string \"abc\", expected "
       "struct Task"},
      {"create_task", R"({"root":"/r","task":{"title":null}})",
       "invalid args `task` for command `create_task`: invalid type: null, expected a string"},
      {"create_task", R"({"root":"/r","task":["1","2","3","4","5","6","7","8","9","10"]})",
       "invalid args `task` for command `create_task`: invalid length 10, expected fewer "
       "elements in array"},
      {"write_members", R"({"root":"/r","members":{"name":"a"}})",
       "invalid args `members` for command `write_members`: invalid type: map, expected a "
       "sequence"},
      {"write_members", R"({"root":"/r","members":[{"name":"a"},5]})",
       "invalid args `members` for command `write_members`: invalid type: integer `5`, "
       "expected struct Member"},
      {"write_members", R"({"root":"/r","members":[{"yomi":"あ"}]})",
       "invalid args `members` for command `write_members`: missing field `name`"},
      {"unarchive_task", R"({"root":"/r","file":false})",
       "invalid args `file` for command `unarchive_task`: invalid type: boolean `false`, "
       "expected a string"},
      {"read_members", R"({"root":null})",
       "invalid args `root` for command `read_members`: invalid type: null, expected a string"},
      {"read_members", R"({"root":["/r"]})",
       "invalid args `root` for command `read_members`: invalid type: sequence, expected a "
       "string"},
      {"notify", R"({"title":"t"})",
       "invalid args `body` for command `notify`: command notify missing required key body"},
      {"notify", R"({"title":1.5,"body":"b"})",
       "invalid args `title` for command `notify`: invalid type: floating point `1.5`, "
       "expected a string"},
      // Keys are case-sensitive; arguments that are no object hold no keys.
      {"list_tasks", R"({"Root":"/r"})",
       "invalid args `root` for command `list_tasks`: command list_tasks missing required key "
       "root"},
      {"list_tasks", R"(["/r"])",
       "invalid args `root` for command `list_tasks`: command list_tasks missing required key "
       "root"},
      {"list_tasks", R"(null)",
       "invalid args `root` for command `list_tasks`: command list_tasks missing required key "
       "root"},
  };
  // One fixture serves every case, so the final check covers them all: no refused call may reach
  // the notification facility.
  CommandFixture fixture;
  for (const Refusal& c : cases) {
    auto answer = fixture.call(c.command, c.args);
    // ASSERT rather than EXPECT, because a nullopt means the name was declined and answer must not
    // be dereferenced below.
    ASSERT_TRUE(answer) << c.command << " " << c.args;
    EXPECT_FALSE(answer->ok) << c.command << " " << c.args;
    EXPECT_EQ(answer->text, c.text) << c.command << " " << c.args;
  }
  EXPECT_TRUE(fixture.notifications.shown.empty());
}

// `levels` arrays around a string.
std::string nested(std::size_t levels) {
  // For example, nested(2) yields [["x"]], so the string sits at depth levels.
  return std::string(levels, '[') + "\"x\"" + std::string(levels, ']');
}

// A value nested as deep as the JSON readers refuse is refused before anything reads or copies
// it, which would recurse once per level; deep values under keys the command does not read
// are left alone.
TEST(DispatcherArguments, ArgumentsNestedTooDeepAreRefused) {
  const std::string too_deep = "recursion limit exceeded";
  struct Case {
    std::string command;
    std::string args;
    std::string text;
  };
  // At 127 levels the value is still read and refused for its type, while at 128 it is refused for
  // depth, which pins the limit at that boundary. The 100000-level cases show the limit holds for
  // a root key, inside a task field and inside a members element.
  const Case cases[] = {
      {"read_members", R"({"root":)" + nested(127) + "}",
       "invalid args `root` for command `read_members`: invalid type: sequence, expected a "
       "string"},
      {"read_members", R"({"root":)" + nested(128) + "}",
       "invalid args `root` for command `read_members`: " + too_deep},
      {"list_tasks", R"({"root":)" + nested(100'000) + "}",
       "invalid args `root` for command `list_tasks`: " + too_deep},
      {"create_task", R"({"root":"/r","task":{"title":)" + nested(100'000) + "}}",
       "invalid args `task` for command `create_task`: " + too_deep},
      {"write_members", R"({"root":"/r","members":[)" + nested(100'000) + "]}",
       "invalid args `members` for command `write_members`: " + too_deep},
  };
  CommandFixture fixture;
  for (const Case& c : cases) {
    auto answer = fixture.call(c.command, c.args);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_FALSE(answer->ok) << c.command;
    EXPECT_EQ(answer->text, c.text) << c.command;
  }

  // The deep value sits under extra, a key list_tasks never reads, so it must not stop the call:
  // an empty root folder lists as [].
  TempDir root;
  auto listed =
      fixture.call("list_tasks", R"({"root":)" + Json(root.str()).dump() + R"(,"extra":)" +
                                     nested(100'000) + "}");
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->ok) << listed->text;
  EXPECT_EQ(listed->text, "[]");
}

// A raw bytes payload holds no keys, so the refusal names root, the first key archive_task reads.
TEST(DispatcherArguments, BytesPayloadIsRefusedForTheFirstKey) {
  CommandFixture fixture;
  testing::AnswerBox box;
  // This returns true because archive_task is a known name: the command takes the responder and
  // answers it with the refusal.
  ASSERT_TRUE(
      dispatch_command("archive_task", RawPayload{{1, 2, 3}}, box.responder(), fixture.facilities));
  EXPECT_EQ(box.wait().text,
            "invalid args `root` for command `archive_task`: command archive_task expected a "
            "value for key root but the IPC call used a bytes payload");
}

// Both calls pass a valid root but a malformed second argument, and the store must leave the
// folder untouched.
TEST(DispatcherArguments, RefusedWriteLeavesTheDiskAlone) {
  TempDir root;
  CommandFixture fixture;
  // members is an object here where a sequence is expected.
  const std::string args = R"({"root":)" + Json(root.str()).dump() + R"(,"members":{"a":1}})";
  auto answer = fixture.call("write_members", args);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_FALSE(std::filesystem::exists(root.path() / "members.json"));

  const std::string create = R"({"root":)" + Json(root.str()).dump() + R"(,"task":7})";
  answer = fixture.call("create_task", create);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  // is_empty also shows that create_task made no inbox folder before refusing the task value 7.
  EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}

// Matching is exact and case-sensitive. Padded, shortened, extended and upper-case names are all
// declined, as are the empty name and the driver-only __set_pick.
TEST(DispatcherArguments, NamesMatchExactly) {
  CommandFixture fixture;
  for (const char* name : {"List_Tasks", "list_tasks ", " list_tasks", "list_task", "list_tasksx",
                           "", "__set_pick", "LIST_TASKS"}) {
    EXPECT_FALSE(is_own_command(name)) << name;
    // A declined name makes call return nullopt, because dispatch_command returns false without
    // answering.
    EXPECT_FALSE(fixture.call(name, R"({"root":"/r"})")) << name;
  }
  for (const char* name : kCommandNames) EXPECT_TRUE(is_own_command(name)) << name;
  EXPECT_EQ(not_found_text("List_Tasks"), "Command List_Tasks not found");
  // The name goes into the text unchanged, trailing space included, which produces the double
  // space.
  EXPECT_EQ(not_found_text("list_tasks "), "Command list_tasks  not found");
}

// When dispatch_command declines a name, the responder stays unanswered and the caller can still
// reject it itself.
TEST(DispatcherArguments, DeclinedCallLeavesTheResponderToTheCaller) {
  CommandFixture fixture;
  testing::AnswerBox box;
  Responder responder = box.responder();
  EXPECT_FALSE(dispatch_command("nope", Json::object(), std::move(responder), fixture.facilities));
  EXPECT_FALSE(box.answered());
  responder.reject(not_found_text("nope"));
  EXPECT_EQ(box.wait().text, "Command nope not found");
}

}  // namespace
}  // namespace tovu
