/*
 * Checks what list_tasks makes of a root folder: which entries in inbox and archive become tasks,
 * their order, the fields read from each, and when the whole call fails with the system's error
 * text. Each test builds a fresh TempFolder, fills it with write_file or std::filesystem and POSIX
 * calls, lists it and compares either the file paths (through files_of) or the error string. The
 * failing and passing bounds cases build files just past or just within the limits in
 * store/limits.h, using sparse files of NUL bytes and hard links so that they cost little disk
 * space.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/limits.h"
#include "store/task_ops.h"
#include "temp_folder.h"

namespace tovu {
namespace {

using testing::TempFolder;
using testing::write_file;

// The title is pasted between quotes without escaping, so callers pass only plain titles. Bodies
// come back with the blank line and the final newline dropped: this text alone lists as "note",
// and with "1" appended it lists as "note\n1".
std::string request_text(const std::string& title) {
  return "---\nfrom: \"A\"\nto: \"B\"\ntitle: \"" + title +
         "\"\ndue: \"\"\nref: \"\"\nstatus: open\ncreated: "
         "\"2026-03-05T09:07:02+09:00\"\n---\n\nnote\n";
}

// Reduces tasks to their root-relative paths, such as "inbox/a.md", so that order and membership
// are checked in one comparison.
std::vector<std::string> files_of(const std::vector<Task>& tasks) {
  std::vector<std::string> files;
  for (const Task& task : tasks) files.push_back(task.file);
  return files;
}

// A missing root and a root with neither folder must both succeed with no tasks. The exists and
// names_in checks show that listing never creates the root or its folders.
TEST(ListTasks, MissingRootOrFoldersListEmptyAndCreateNothing) {
  TempFolder temp;
  const auto missing = list_tasks(temp / "nowhere");
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_TRUE(missing->empty());
  EXPECT_FALSE(testing::exists(temp / "nowhere"));

  const auto bare = list_tasks(temp.path());
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_TRUE(bare->empty());
  EXPECT_TRUE(testing::names_in(temp.path()).empty());
}

TEST(ListTasks, TakesOnlyMdRequestFilesInboxFirst) {
  TempFolder temp;
  write_file(temp / "archive/a.md", request_text("done one"));
  write_file(temp / "inbox/b.md", request_text("open b"));
  write_file(temp / "inbox/a.md", request_text("open a"));
  write_file(temp / "inbox/.hidden.md", request_text("hidden"));
  // Matching is on a case-sensitive ".md" ending with a nonempty stem: each of these names is
  // skipped, while ".hidden.md" is still taken.
  for (const char* ignored : {"a.MD", "a.md.txt", ".md", "a.markdown", "notes.txt"}) {
    write_file(temp / ("inbox/" + std::string(ignored)), request_text("ignored"));
  }
  // Files with no "---\n" opening, including a CRLF header, are left out quietly, unlike text that
  // is not UTF-8, which fails the whole listing.
  write_file(temp / "inbox/plain.md", "no marker here\n");
  write_file(temp / "inbox/crlf.md", "---\r\ntitle: x\r\n---\r\n");
  write_file(temp / "members.json", "[]");

  const auto tasks = list_tasks(temp.path());
  ASSERT_TRUE(tasks.ok()) << tasks.error();
  // Inbox comes before archive, and each folder is in byte order of names, so ".hidden.md" sorts
  // ahead of "a.md".
  EXPECT_EQ(files_of(*tasks), (std::vector<std::string>{"inbox/.hidden.md", "inbox/a.md",
                                                        "inbox/b.md", "archive/a.md"}));
  // Index 1 is inbox/a.md. Header values come back without their quotes.
  const Task& first = (*tasks)[1];
  EXPECT_EQ(first.title, "open a");
  EXPECT_EQ(first.from, "A");
  EXPECT_EQ(first.created, "2026-03-05T09:07:02+09:00");
  EXPECT_EQ(first.body, "note");
}

// Files are read one after another into the same storage: sizes on either side of its growth.
TEST(ListTasks, ReadsLargeAndSmallFilesWhole) {
  TempFolder temp;
  const std::string large(100'000, 'x');
  write_file(temp / "inbox/a.md", request_text("small") + "1");
  write_file(temp / "inbox/b.md", request_text("large") + large);
  write_file(temp / "inbox/c.md", request_text("small again"));
  const auto tasks = list_tasks(temp.path());
  ASSERT_TRUE(tasks.ok()) << tasks.error();
  ASSERT_EQ(tasks->size(), 3u);
  // If a buffer reused between files kept b.md's tail, c.md would show stale bytes or the wrong
  // title; the last two checks catch that.
  EXPECT_EQ((*tasks)[0].body, "note\n1");
  EXPECT_EQ((*tasks)[1].body, "note\n" + large);
  EXPECT_EQ((*tasks)[2].body, "note");
  EXPECT_EQ((*tasks)[2].title, "small again");
}

TEST(ListTasks, NonUtf8FileNameIsGivenWithReplacementCharacter) {
  TempFolder temp;
  // A lone 0xFF byte is not UTF-8. The name is still listed, with U+FFFD in its place, whereas bad
  // bytes inside a file fail the call.
  write_file(temp / "inbox/a\xff.md", request_text("x"));
  const auto tasks = list_tasks(temp.path());
  ASSERT_TRUE(tasks.ok()) << tasks.error();
  EXPECT_EQ(files_of(*tasks), std::vector<std::string>{"inbox/a\uFFFD.md"});
}

// Files of NUL bytes take no room on disk; each NUL is six bytes in the answer.
void nul_file(const std::string& path, const std::string& start, std::size_t size) {
  write_file(path, start);
  // Extends the file past `start` with zero bytes up to `size`, so the header still parses while
  // the rest is NUL.
  std::filesystem::resize_file(path, size);
}

// `count` names in `folder` for empty files, "1000000.md" on, made as links to a few files.
void request_names(const std::string& folder, std::size_t count) {
  constexpr std::size_t kLinksToOneFile = 60'000;  // within every file system's limit
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = folder + "/" + std::to_string(1'000'000 + i) + ".md";
    // Every kLinksToOneFile-th name is a new empty file and the rest are hard links to the latest
    // one: for i = 60001, 1'000'000 + 60001 - 1 gives "1060000.md".
    if (i % kLinksToOneFile == 0) {
      write_file(name, "");
    } else {
      std::filesystem::create_hard_link(folder + "/" + std::to_string(1'000'000 + i - i % kLinksToOneFile) + ".md", name);
    }
  }
}

// Past what one call may read or answer, the listing fails as for a file it cannot read.
TEST(ListTasks, UnreadableEntriesFailTheWholeListing) {
  // Every case fails the whole call, so a valid ok.md beside the bad entry yields no tasks either.
  const testing::FolderCase cases[] = {
      {"invalid UTF-8",
       [](const TempFolder& t) {
         write_file(t / "inbox/ok.md", request_text("fine"));
         write_file(t / "archive/bad.md", request_text("caf\xe9"));
       },
       "stream did not contain valid UTF-8"},
      {"folder named like a request",
       [](const TempFolder& t) {
         write_file(t / "inbox/ok.md", request_text("fine"));
         std::filesystem::create_directories(t / "inbox/x.md");
       },
       "Is a directory (os error 21)"},
      {"inbox is a file", [](const TempFolder& t) { write_file(t / "inbox", "not a folder"); },
       "Not a directory (os error 20)"},
      {"dangling link named like a request",
       [](const TempFolder& t) {
         std::filesystem::create_directories(t / "inbox");
         std::filesystem::create_symlink(t / "gone", t / "inbox/x.md");
       },
       "No such file or directory (os error 2)"},
      {"requests of NUL bytes, each within a request's limit, answering more than a call may",
       [](const TempFolder& t) {
         // The loop runs while i * kMaxRequestBytes <= kMaxAnswerBytes / 6, so the files hold more
         // NUL bytes than a sixth of the answer limit, and at six answer bytes each their answer
         // passes the limit.
         for (int i = 0; i * kMaxRequestBytes <= kMaxAnswerBytes / 6; ++i) {
           nul_file(t / ("inbox/" + std::to_string(i) + ".md"), request_text("x"),
                    kMaxRequestBytes);
         }
       },
       "File too large (os error 27)"},
      {"more files named like requests than a call may open, failing before it opens the pipe "
       "sorting first among them",
       [](const TempFolder& t) {
         request_names(t / "inbox", kMaxCallFiles);
         // "0.md" sorts before every "1000000.md"-style name, and opening a FIFO for reading
         // blocks until a writer appears. The test can only finish if the file count is checked
         // before any entry is opened.
         ASSERT_EQ(::mkfifo((t / "inbox/0.md").c_str(), 0666), 0);
       },
       "File too large (os error 27)"},
      {"files that are no requests, more bytes than a call may read",
       [](const TempFolder& t) {
         // These headerless files are never tasks, but their bytes still count toward
         // kMaxCallReadBytes; the loop makes enough full-size files to pass it.
         for (int i = 0; i * kMaxRequestBytes <= kMaxCallReadBytes; ++i) {
           nul_file(t / ("archive/" + std::to_string(i) + ".md"), "", kMaxRequestBytes);
         }
       },
       "File too large (os error 27)"},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    c.make(temp);
    const auto tasks = list_tasks(temp.path());
    ASSERT_FALSE(tasks.ok()) << c.name;
    EXPECT_EQ(tasks.error(), c.error) << c.name;
  }
}

// A link to a folder is a folder, however its text names it.
TEST(ListTasks, AFolderLinkListsTheFolderItNames) {
  namespace fs = std::filesystem;
  // Each case makes root/inbox a link to the shared folder, spelled differently each time. A
  // listing that judged the link by its text rather than following it would miss a.md.
  const struct {
    const char* name;
    void (*make)(const TempFolder&);
  } cases[] = {
      {"absolute, ending in /.",
       [](const TempFolder& t) { fs::create_symlink(t / "shared/.", t / "root/inbox"); }},
      {"ending in /",
       [](const TempFolder& t) { fs::create_symlink("../shared/", t / "root/inbox"); }},
      {"ending in ..",
       [](const TempFolder& t) {
         fs::create_directories(t / "shared/sub");
         fs::create_symlink("../shared/sub/..", t / "root/inbox");
       }},
      {"./, the root itself",
       [](const TempFolder& t) {
         fs::rename(t / "shared/a.md", t / "root/a.md");
         // Here inbox leads back to root itself, so a.md is moved into root to be found through
         // it. It is reported under the link's name, "inbox/".
         fs::create_symlink("./", t / "root/inbox");
       }},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    fs::create_directories(temp / "root");
    write_file(temp / "shared/a.md", request_text("shared"));
    c.make(temp);
    const auto tasks = list_tasks(temp / "root");
    ASSERT_TRUE(tasks.ok()) << c.name << ": " << tasks.error();
    EXPECT_EQ(files_of(*tasks), std::vector<std::string>{"inbox/a.md"}) << c.name;
  }
}

// Requests of NUL bytes at a request's limit list, while the call stays within its bounds.
TEST(ListTasks, FilesWithinTheBoundsOfACallList) {
  TempFolder temp;
  // Two requests of the largest allowed size list fine, so the bounds that fail the cases above
  // are not tripped by a couple of maximal files.
  for (int i = 0; i < 2; ++i) {
    nul_file(temp / ("inbox/" + std::to_string(i) + ".md"), request_text("x"), kMaxRequestBytes);
  }
  const auto tasks = list_tasks(temp.path());
  ASSERT_TRUE(tasks.ok()) << tasks.error();
  EXPECT_EQ(tasks->size(), 2u);
}

}  // namespace
}  // namespace tovu
