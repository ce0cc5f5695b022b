/*
 * Tests archive_task and unarchive_task, which move a request between inbox and archive and
 * rewrite its header in the writer's layout with status done or open. kDirections runs the shared
 * cases in both directions through one function pointer. The tests cover which paths each call
 * accepts, the header rewrite, failures that leave the source in place, and a taken destination
 * name. Such a name yields the next numbered name, unless the file there is the same request, in
 * which case it is replaced. They also cover cutting long names to the length limit and keeping
 * the mode bits and group under a private umask.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "store/root_files.h"
#include "store/task_ops.h"
#include "temp_folder.h"

namespace tovu {
namespace {

using testing::exists;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// This is the layout a move writes, so with_status gives the exact bytes a moved file must hold.
const std::string kRequest =
    "---\nfrom: \"A\"\nto: \"B\"\ntitle: \"t\"\ndue: \"\"\nref: \"\"\nstatus: open\n"
    "created: \"2026-03-05T09:07:02+09:00\"\n---\n\nbody\n";

std::string with_status(const std::string& status) {
  std::string text = kRequest;
  // Replaces the single "status: open" (12 characters) in kRequest.
  text.replace(text.find("status: open"), 12, "status: " + status);
  return text;
}

// Completing and reopening alike: the folders a request moves between, its status there, and the
// move itself.
struct Direction {
  const char* name;
  std::string from, to;  // folder names, each with its "/"
  std::string status;
  // Both archive_task and unarchive_task fit this signature.
  Result<Task> (*move)(const std::string& root, const std::string& file);
};
const Direction kDirections[] = {{"archive_task", "inbox/", "archive/", "done", archive_task},
                                 {"unarchive_task", "archive/", "inbox/", "open", unarchive_task}};

TEST(ArchiveTask, RefusesEveryFileNotDirectlyInInbox) {
  // The refused paths cover the other folder, the folder itself, nesting, "..", a leading "./" or
  // "/", wrong case, backslash escapes, an empty path and a bare name. They also cover an embedded
  // NUL, kept by building the string with length 11, and a path that continues past the file.
  const std::string refused[] = {"archive/x.md",
                                 "inbox",
                                 "inbox/",
                                 "inbox/sub/x.md",
                                 "../inbox/x.md",
                                 "./inbox/x.md",
                                 "Inbox/x.md",
                                 "inbox/../../etc/x.md",
                                 "inbox\\..\\x.md",
                                 "inbox/..",
                                 "inbox/.",
                                 "/inbox/x.md",
                                 "\\inbox\\x.md",
                                 "",
                                 "x.md",
                                 std::string("inbox/x\0.md", 11),
                                 "inbox/x.md/y"};
  for (const std::string& file : refused) {
    TempFolder temp;
    write_file(temp / "inbox/x.md", kRequest);
    // A root-level x.md exists so that the bare "x.md" would name a real file if it were accepted.
    write_file(temp / "x.md", kRequest);
    const auto moved = archive_task(temp.path(), file);
    ASSERT_FALSE(moved.ok()) << file;
    EXPECT_EQ(moved.error(), "inbox/ 直下のファイルだけ完了にできます") << file;
    EXPECT_FALSE(exists(temp / "archive")) << file;
    // Each refusal must also leave archive uncreated and inbox/x.md untouched.
    EXPECT_EQ(read_file(temp / "inbox/x.md"), kRequest) << file;
  }
}

TEST(UnarchiveTask, RefusesEveryFileNotDirectlyInArchive) {
  for (const std::string file :
       {"inbox/x.md", "archive", "archive/a/x.md", "Archive/x.md", "archive/../inbox/x.md",
        "archive\\..\\..\\x.md", "/archive/x.md"}) {
    TempFolder temp;
    write_file(temp / "archive/x.md", kRequest);
    const auto moved = unarchive_task(temp.path(), file);
    ASSERT_FALSE(moved.ok()) << file;
    EXPECT_EQ(moved.error(), "archive/ 直下のファイルだけ未完了に戻せます") << file;
    EXPECT_EQ(read_file(temp / "archive/x.md"), kRequest) << file;
  }
}

TEST(ArchiveTask, AcceptsEitherSeparatorAndEmptyOrDotParts) {
  // A backslash separator, a doubled slash, a "." part and a trailing slash all resolve to
  // inbox/x.md and land at archive/x.md.
  for (const std::string file :
       {"inbox/x.md", "inbox\\x.md", "inbox//x.md", "inbox/./x.md", "inbox/x.md/"}) {
    TempFolder temp;
    write_file(temp / "inbox/x.md", kRequest);
    const auto moved = archive_task(temp.path(), file);
    ASSERT_TRUE(moved.ok()) << file << ": " << moved.error();
    EXPECT_EQ(moved->file, "archive/x.md") << file;
    EXPECT_EQ(moved->status, "done");
    EXPECT_EQ(read_file(temp / "archive/x.md"), with_status("done")) << file;
    EXPECT_FALSE(exists(temp / "inbox/x.md")) << file;
  }
}

TEST(ArchiveTask, RewritesHandWrittenHeaderInTheWritersLayout) {
  TempFolder temp;
  write_file(
      temp / "inbox/hand.md",
      "---\n  title :  \"手書き\" \nfrom: A\nextra: kept?\nstatus: open\r\n---x\n\n  body  \n");
  const auto moved = archive_task(temp.path(), "inbox/hand.md");
  ASSERT_TRUE(moved.ok()) << moved.error();
  // The rewrite uses the fixed key order, writes missing keys as empty, drops the unknown key,
  // keeps the "x" after the marker as the first body line, and trims trailing but not leading
  // spaces.
  EXPECT_EQ(read_file(temp / "archive/hand.md"),
            "---\nfrom: \"A\"\nto: \"\"\ntitle: \"手書き\"\ndue: \"\"\nref: \"\"\nstatus: done\n"
            "created: \"\"\n---\n\nx\n\n  body\n");
  EXPECT_EQ(moved->title, "手書き");
  EXPECT_EQ(moved->body, "x\n\n  body");
  EXPECT_EQ(testing::names_in(temp / "inbox"), std::set<std::string>{});
  EXPECT_EQ(testing::names_in(temp / "archive"), std::set<std::string>{"hand.md"});
}

TEST(UnarchiveTask, MovesBackOpenWithTheSameCreated) {
  TempFolder temp;
  write_file(temp / "archive/task_1_t.md", with_status("done"));
  const auto moved = unarchive_task(temp.path(), "archive/task_1_t.md");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->file, "inbox/task_1_t.md");
  EXPECT_EQ(moved->status, "open");
  EXPECT_EQ(moved->created, "2026-03-05T09:07:02+09:00");
  // The moved-back file matches kRequest byte for byte, created included.
  EXPECT_EQ(read_file(temp / "inbox/task_1_t.md"), kRequest);
  EXPECT_FALSE(exists(temp / "archive/task_1_t.md"));
}

TEST(ArchiveTask, FailuresLeaveTheRequestWhereItWas) {
  {  // deleted by another member meanwhile: the read fails, nothing is written
    TempFolder temp;
    const auto moved = archive_task(temp.path(), "inbox/gone.md");
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(exists(temp / "archive"));
  }
  {  // no request file
    TempFolder temp;
    // A CRLF header is not recognised as frontmatter, so the move fails before any folder is made.
    write_file(temp / "inbox/x.md", "---\r\ntitle: x\r\n---\r\n");
    const auto moved = archive_task(temp.path(), "inbox/x.md");
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), "frontmatterを読めません");
    EXPECT_FALSE(exists(temp / "archive"));
    EXPECT_TRUE(exists(temp / "inbox/x.md"));
  }
  {  // not UTF-8
    TempFolder temp;
    write_file(temp / "inbox/x.md", "---\ntitle: \xff\n---\n");
    const auto moved = archive_task(temp.path(), "inbox/x.md");
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), "stream did not contain valid UTF-8");
  }
  {  // the destination cannot be made
    TempFolder temp;
    write_file(temp / "inbox/x.md", kRequest);
    // A file named archive blocks making the folder, giving EEXIST.
    write_file(temp / "archive", "a file");
    const auto moved = archive_task(temp.path(), "inbox/x.md");
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), "File exists (os error 17)");
    EXPECT_EQ(read_file(temp / "inbox/x.md"), kRequest);
  }
  {  // a rewrite no reader would take (every quote escaped): the write fails, the source stays
    TempFolder temp;
    // Each quote escapes to two bytes, so the rewritten title alone is kMaxRequestBytes + 2 bytes,
    // over the limit, while the source is about half of it.
    const std::string quotes(kMaxRequestBytes / 2 + 1, '"');
    const std::string text = "---\ntitle: \"" + quotes + "\"\n---\n";
    write_file(temp / "inbox/x.md", text);
    const auto moved = archive_task(temp.path(), "inbox/x.md");
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), "File too large (os error 27)");
    EXPECT_EQ(read_file(temp / "inbox/x.md"), text);
    // archive was made, but it is empty: no partial or temporary file remains.
    EXPECT_EQ(testing::names_in(temp / "archive"), std::set<std::string>{});
  }
}

// Only this same request may be replaced in the destination; anything else there stays, and the
// request takes the next free name, as a new request would.
TEST(MoveTask, NeverReplacesAnotherFileOfTheSameName) {
  const struct {
    const char* name;
    void (*make)(const TempFolder&, const std::string& to);
  } cases[] = {
      {"another request",
       [](const TempFolder& t, const std::string& to) {
         std::string other = kRequest;
         // A different time gives a different created, so this file is not the same request.
         other.replace(other.find("09:07:02"), 8, "10:00:00");
         write_file(t / to, other);
       }},
      {"a request without created",
       [](const TempFolder& t, const std::string& to) {
         write_file(t / to, "---\ntitle: \"t\"\n---\nmine\n");
       }},
      {"no request file",
       [](const TempFolder& t, const std::string& to) { write_file(t / to, "notes"); }},
      {"a folder",
       [](const TempFolder& t, const std::string& to) {
         std::filesystem::create_directories(t / (to + "/inner"));
       }},
      {"a pipe",
       [](const TempFolder& t, const std::string& to) {
         std::filesystem::create_directories(std::filesystem::path(t / to).parent_path());
         ASSERT_EQ(::mkfifo((t / to).c_str(), 0666), 0);
       }},
  };
  for (const Direction& d : kDirections) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(d.name) + ", " + c.name);
      TempFolder temp;
      const std::string from = d.from + "x.md", to = d.to + "x.md";
      write_file(temp / from, kRequest);
      c.make(temp, to);
      // x-2.md is taken as well, so the move must skip on to x-3.md.
      write_file(temp / (d.to + "x-2.md"), "taken too");
      const auto before = std::filesystem::symlink_status(temp / to).type();
      // Only a regular file is read back, since reading the pipe would block.
      const std::string kept =
          before == std::filesystem::file_type::regular ? read_file(temp / to) : "";
      const auto moved = d.move(temp.path(), from);
      ASSERT_TRUE(moved.ok()) << moved.error();
      EXPECT_EQ(moved->file, d.to + "x-3.md");
      EXPECT_EQ(read_file(temp / (d.to + "x-3.md")), with_status(d.status));
      // The occupant keeps its type, so a folder or pipe was neither replaced nor removed.
      EXPECT_EQ(std::filesystem::symlink_status(temp / to).type(), before);
      if (!kept.empty()) {
        EXPECT_EQ(read_file(temp / to), kept);
      }
      EXPECT_EQ(read_file(temp / (d.to + "x-2.md")), "taken too");
      EXPECT_FALSE(exists(temp / from));
    }
  }
}

// Files planted under the request's numbered names are read only within a call's bounds: the
// move fails as too large and leaves the request where it was.
TEST(MoveTask, NumberedNamesPlantedBeyondACallsBoundsFailTheMoveAsTooLarge) {
  for (const Direction& d : kDirections) {
    SCOPED_TRACE(d.name);
    TempFolder temp;
    const std::string from = d.from + "x.md";
    write_file(temp / from, kRequest);
    std::filesystem::create_directories(temp / d.to);
    // Each the largest a request may be, of NUL bytes: few disk blocks, a full read each.
    for (std::size_t n = 1; n * kMaxRequestBytes <= kMaxCallReadBytes + kMaxRequestBytes; ++n) {
      // Numbered names start at -2, so the first file takes the bare name.
      const std::string name = n == 1 ? "x.md" : "x-" + std::to_string(n) + ".md";
      const std::string planted = temp / (d.to + name);
      write_file(planted, "");
      std::filesystem::resize_file(planted, kMaxRequestBytes);
    }
    const auto moved = d.move(temp.path(), from);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), "File too large (os error 27)");
    EXPECT_EQ(read_file(temp / from), kRequest);
  }
}

// A copy this same request left under a counted name is found and replaced there.
TEST(ArchiveTask, ReplacesItsOwnCopyUnderACountedName) {
  TempFolder temp;
  write_file(temp / "inbox/x.md", kRequest);
  write_file(temp / "archive/x.md", "another");
  // x.md holds another file, but x-2.md holds this request, so the move reuses x-2.md rather than
  // going on to x-3.md.
  write_file(temp / "archive/x-2.md", with_status("done"));
  const auto moved = archive_task(temp.path(), "inbox/x.md");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->file, "archive/x-2.md");
  EXPECT_EQ(testing::names_in(temp / "archive"), (std::set<std::string>{"x-2.md", "x.md"}));
  EXPECT_EQ(read_file(temp / "archive/x.md"), "another");
}

// A copy of this same request in the destination (a deletion that failed left it) is the request
// itself: the same `created`, or whatever its `created` the text the move writes or the
// source's. Completing again leaves one file, never a numbered copy.
TEST(ArchiveTask, TheSameRequestLeftByAFailedDeletionIsNotCopiedAgain) {
  const std::string hand = "---\ntitle: 手書き\n---\nbody\n";
  // This is what a move writes for hand: every key in order and an empty created.
  const std::string hand_done =
      "---\nfrom: \"\"\nto: \"\"\ntitle: \"手書き\"\ndue: \"\"\nref: \"\"\nstatus: done\n"
      "created: \"\"\n---\n\nbody\n";
  const struct {
    const char* name;
    std::string source, left;
  } cases[] = {
      {"the same created, the text the move writes", kRequest, with_status("done")},
      {"the same created in another text", kRequest, with_status("open")},
      {"no created, the text the move writes", hand, hand_done},
      {"no created, the source's text", hand, hand},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    write_file(temp / "inbox/x.md", c.source);
    write_file(temp / "archive/x.md", c.left);
    const auto moved = archive_task(temp.path(), "inbox/x.md");
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_EQ(moved->file, "archive/x.md");
    // The result is always the text the move writes, so the leftover copy is replaced rather than
    // kept as it was.
    EXPECT_EQ(read_file(temp / "archive/x.md"), c.source == hand ? hand_done : with_status("done"));
    EXPECT_EQ(testing::names_in(temp / "archive"), std::set<std::string>{"x.md"});
    EXPECT_EQ(testing::names_in(temp / "inbox"), std::set<std::string>{});
  }
}

// A request whose name is near the system's limit on a name's length still takes a numbered name
// when its own is taken: the stem is shortened to fit, never inside a character.
TEST(MoveTask, ANumberedNameFitsTheNameLimit) {
  std::string kana;
  for (int i = 0; i < 83; ++i) kana += "あ";  // 249 bytes
  const struct {
    const char* name;
    std::string file, numbered;
  } cases[] = {
      {"253 bytes", std::string(250, 'a') + ".md", std::string(250, 'a') + "-2.md"},
      {"255 bytes", std::string(252, 'a') + ".md", std::string(250, 'a') + "-2.md"},
      {"254 bytes, a character at the cut", "aa" + kana + ".md",
       "aa" + kana.substr(0, kana.size() - 3) + "-2.md"},
  };
  for (const Direction& d : kDirections) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(d.name) + ", " + c.name);
      TempFolder temp;
      write_file(temp / (d.from + c.file), kRequest);
      write_file(temp / (d.to + c.file), "another");
      const auto moved = d.move(temp.path(), d.from + c.file);
      ASSERT_TRUE(moved.ok()) << moved.error();
      EXPECT_EQ(moved->file, d.to + c.numbered);
      EXPECT_EQ(read_file(temp / (d.to + c.numbered)), with_status(d.status));
      EXPECT_EQ(read_file(temp / (d.to + c.file)), "another");
      EXPECT_FALSE(exists(temp / (d.from + c.file)));
    }
  }
}

// Other members list the same folders: a mover with a private umask must not hide the request
// from them, either way.
TEST(MoveTask, TheMovedRequestKeepsItsPermissionBitsAndGroup) {
  // A user who is not root can only give a file to a group of their own, so their effective group
  // is used.
  const gid_t group = ::getegid() == 0 ? 100 : ::getegid();  // another group, where allowed
  for (const bool completing : {true, false}) {
    SCOPED_TRACE(completing ? "archive_task" : "unarchive_task");
    TempFolder temp;
    const std::string from = completing ? "inbox/x.md" : "archive/x.md";
    const std::string to = completing ? "archive/x.md" : "inbox/x.md";
    write_file(temp / from, kRequest);
    ASSERT_EQ(::chmod((temp / from).c_str(), 0664), 0);
    ASSERT_EQ(::chown((temp / from).c_str(), static_cast<uid_t>(-1), group), 0);
    // Under umask 077 a newly created file would get 0600. The checks show the move carries 0664
    // and the group over instead.
    const mode_t old_mask = ::umask(077);
    const auto moved =
        completing ? archive_task(temp.path(), from) : unarchive_task(temp.path(), from);
    ::umask(old_mask);
    ASSERT_TRUE(moved.ok()) << moved.error();
    struct stat info;
    ASSERT_EQ(::stat((temp / to).c_str(), &info), 0);
    // Masking with 0777 compares only the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0664u);
    EXPECT_EQ(info.st_gid, group);
  }
}

}  // namespace
}  // namespace tovu
