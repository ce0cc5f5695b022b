/*
 * Tests create_task and list_tasks in a TempFolder. A task is written as a Markdown file with a
 * quoted header under the root's inbox folder. Its name is built from a clock stamp and the title,
 * with a counting suffix when the name is taken. Most tests pass the fixed kNow so names are
 * exact, and the last lets create_task read the clock under a fixed zone. Refusals are checked to
 * leave nothing behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/limits.h"
#include "store/task_file.h"
#include "store/task_ops.h"
#include "temp_folder.h"
#include "zone_guard.h"

namespace tovu {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// The half-second part appears in created as .500 and the 9 * 3600 offset as +09:00, while the
// file name stamp keeps whole seconds only.
const LocalTime kNow{2026, 3, 5, 9, 7, 2, 500'000'000, 9 * 3600};

Task sample(const std::string& title = "資料の確認") {
  Task task;
  // file, status and created are set only to show they are ignored: the answer takes the inbox
  // path, open and the stamp from kNow.
  task.file = "archive/ignored.md";
  task.from = "佐藤";
  task.to = "鈴木";
  task.title = title;
  task.due = "2026-03-10";
  task.ref = "C:\\docs\\a.txt";
  task.status = "done";
  task.created = "ignored";
  task.body = "\n  よろしく\n";
  return task;
}

TEST(CreateTask, CreatesRootInboxAndFileAndAnswersTheRecord) {
  TempFolder temp;
  const std::string root = temp / "shared/team";
  const auto created = create_task(root, sample(), kNow);
  ASSERT_TRUE(created.ok()) << created.error();

  const std::string name = "task_20260305090702_資料の確認.md";
  EXPECT_EQ(created->file, "inbox/" + name);
  EXPECT_EQ(created->status, "open");
  EXPECT_EQ(created->created, "2026-03-05T09:07:02.500+09:00");
  // The answered record keeps the body as passed in, while the stored file holds it trimmed.
  EXPECT_EQ(created->body, "\n  よろしく\n");  // answered as received, stored trimmed
  EXPECT_EQ(created->from, "佐藤");
  EXPECT_EQ(created->ref, "C:\\docs\\a.txt");

  // Header values are double-quoted with backslashes doubled, except status, which is bare. The
  // trimmed body follows the closing --- after one empty line.
  EXPECT_EQ(
      read_file(root + "/inbox/" + name),
      "---\nfrom: \"佐藤\"\nto: \"鈴木\"\ntitle: \"資料の確認\"\ndue: \"2026-03-10\"\n"
      "ref: \"C:\\\\docs\\\\a.txt\"\nstatus: open\ncreated: \"2026-03-05T09:07:02.500+09:00\"\n"
      "---\n\nよろしく\n");
  // Nothing else is left in the folder (no temporary file).
  EXPECT_EQ(testing::names_in(root + "/inbox"), std::set<std::string>{name});

  const auto listed = list_tasks(root);
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  // A listing reads the body back trimmed, so the listed task equals the answer only once its body
  // is trimmed too.
  Task expected = *created;
  expected.body = "よろしく";
  EXPECT_EQ(listed->front(), expected);
}

TEST(CreateTask, SameSecondSameTitleCountsUpAndNeverReplaces) {
  TempFolder temp;
  const std::string inbox = temp / "inbox";
  // Someone else's file and a folder already hold the first two names.
  write_file(inbox + "/task_20260305090702_x.md", "keep me");
  // A folder under a candidate name counts as taken, so the first free suffix is -3.
  std::filesystem::create_directories(inbox + "/task_20260305090702_x-2.md");

  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    const auto created = create_task(temp.path(), sample("x"), kNow);
    ASSERT_TRUE(created.ok()) << created.error();
    files.push_back(created->file);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"inbox/task_20260305090702_x-3.md",
                                             "inbox/task_20260305090702_x-4.md",
                                             "inbox/task_20260305090702_x-5.md"}));
  EXPECT_EQ(read_file(inbox + "/task_20260305090702_x.md"), "keep me");
}

TEST(CreateTask, NamesCountFromTwo) {
  TempFolder temp;
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    // An empty title puts the word task in the name, and the first repeat gets -2, not -1.
    const auto created = create_task(temp.path(), sample(""), kNow);
    ASSERT_TRUE(created.ok()) << created.error();
    files.push_back(created->file);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"inbox/task_20260305090702_task.md",
                                             "inbox/task_20260305090702_task-2.md",
                                             "inbox/task_20260305090702_task-3.md"}));
}

TEST(CreateTask, DanglingLinkHoldsItsNameAndIsNotWrittenThrough) {
  TempFolder temp;
  std::filesystem::create_directories(temp / "inbox");
  // A link whose target does not exist still holds its name: the task goes to -2 and nothing is
  // created through the link.
  std::filesystem::create_symlink(temp / "outside.md", temp / "inbox/task_20260305090702_x.md");
  const auto created = create_task(temp.path(), sample("x"), kNow);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->file, "inbox/task_20260305090702_x-2.md");
  EXPECT_FALSE(testing::exists(temp / "outside.md"));
}

TEST(CreateTask, RefusesLineFeedInHeaderFieldsAndWritesNothing) {
  const struct {
    std::string Task::*field;
    const char* error;
  } cases[] = {
      {&Task::from, "from に改行は使えません"},   {&Task::to, "to に改行は使えません"},
      {&Task::title, "title に改行は使えません"}, {&Task::due, "due に改行は使えません"},
      {&Task::ref, "ref に改行は使えません"},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    Task task = sample();
    // A line feed followed by a header-like line would add a status line to the header, so it is
    // refused before anything is written.
    task.*c.field = "x\nstatus: done";
    const auto created = create_task(temp.path(), task, kNow);
    ASSERT_FALSE(created.ok()) << c.error;
    EXPECT_EQ(created.error(), c.error);
    EXPECT_TRUE(testing::names_in(temp.path()).empty()) << c.error;
  }
  // A carriage return alone cannot split the header and is kept.
  TempFolder temp;
  Task task = sample("a\rb");
  const auto created = create_task(temp.path(), task, kNow);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(list_tasks(temp.path())->front().title, "a\rb");
}

// A request larger than any listing reads is never written.
TEST(CreateTask, RefusesARequestNoListingWouldRead) {
  TempFolder temp;
  Task task = sample();
  // A body of exactly kMaxRequestBytes is already refused because the header adds bytes that push
  // the file over the limit.
  task.body.assign(kMaxRequestBytes, 'x');
  const auto created = create_task(temp.path(), task, kNow);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "File too large (os error 27)");
  EXPECT_TRUE(testing::names_in(temp / "inbox").empty());
}

TEST(CreateTask, FolderFailuresGiveTheSystemText) {
  TempFolder temp;
  write_file(temp / "file-root", "x");
  // Folder errors carry the system message with its OS error number. An inbox that is a regular
  // file is reported as existing, and a NUL in the root gets its own message.
  const auto under_file = create_task(temp / "file-root", sample(), kNow);
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(under_file.error(), "Not a directory (os error 20)");

  write_file(temp / "root/inbox", "x");
  const auto inbox_file = create_task(temp / "root", sample(), kNow);
  ASSERT_FALSE(inbox_file.ok());
  EXPECT_EQ(inbox_file.error(), "File exists (os error 17)");

  // The count of 3 keeps the embedded NUL, which a C-string constructor would cut off.
  const auto nul = create_task(temp.path() + std::string("\0/x", 3), sample(), kNow);
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error(), "file name contained an unexpected NUL byte");
}

TEST(CreateTask, OneClockReadingGivesStampAndCreated) {
  testing::ZoneGuard zone("JST-9");
  TempFolder temp;
  const auto created = create_task(temp.path(), sample("t"));
  ASSERT_TRUE(created.ok()) << created.error();
  const std::string& when = created->created;  // 2026-03-05T09:07:02[.fff]+09:00
  ASSERT_GE(when.size(), 25u);
  EXPECT_EQ(when.substr(when.size() - 6), "+09:00");
  // Rebuilds the name stamp from created's year, month, day, hour, minute and second digits. Both
  // must come from one clock reading, or a second boundary between two readings could make them
  // differ.
  const std::string digits = when.substr(0, 4) + when.substr(5, 2) + when.substr(8, 2) +
                             when.substr(11, 2) + when.substr(14, 2) + when.substr(17, 2);
  EXPECT_EQ(created->file, "inbox/task_" + digits + "_t.md");
}

}  // namespace
}  // namespace tovu
