#include "store/root_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "held_folder.h"
#include "temp_folder.h"

namespace tovu {
namespace {

using testing::held;
using testing::TempFolder;
using testing::write_file;

// Bytes of this process in memory.
long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// A listing reads every file into the same storage: room left by a large file must not be
// filled again for each small file after it (a 16 MiB request made every later listing slow).
TEST(ReadFileIn, RoomLeftFromALargerFileIsNotTouched) {
  TempFolder temp;
  write_file(temp / "small.md", "small");
  constexpr long kRoom = 64L << 20;
  std::string text;
  text.reserve(kRoom);  // fresh pages: untouched, they take no memory until written
  const long before = resident_bytes();
  ASSERT_TRUE(read_file_in(held(temp.path()), "small.md", text).ok());
  EXPECT_EQ(text, "small");
  EXPECT_LT(resident_bytes() - before, kRoom / 8);
}

// Files whose size the system gives as 0 but that hold text: read to their end all the same.
TEST(ReadFileIn, ReadsOnPastTheSizeTheSystemGave) {
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  const std::string expected(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(expected.empty());
  std::string text;
  const auto read = read_file_in(held("/proc/self"), "mountinfo", text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(text, expected);
}

// What only a regular file of at most the limit may be; each is refused at once, without
// waiting on a pipe or reading a device or a huge file.
TEST(ReadFileIn, RefusesAllButARegularFileWithinTheLimit) {
  const testing::FolderCase cases[] = {
      {"pipe", [](const TempFolder& t) { ASSERT_EQ(::mkfifo((t / "x.md").c_str(), 0666), 0); },
       "Invalid argument (os error 22)"},
      {"own link to a pipe",
       [](const TempFolder& t) {
         ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0666), 0);
         std::filesystem::create_symlink("pipe", t / "x.md");
       },
       "Invalid argument (os error 22)"},
      {"own link to an endless device",
       [](const TempFolder& t) { std::filesystem::create_symlink("/dev/zero", t / "x.md"); },
       "Invalid argument (os error 22)"},
      {"folder", [](const TempFolder& t) { std::filesystem::create_directory(t / "x.md"); },
       "Is a directory (os error 21)"},
      {"sparse file past the limit",
       [](const TempFolder& t) {
         write_file(t / "x.md", "");
         std::filesystem::resize_file(t / "x.md", std::uintmax_t{2} << 30);
       },
       "File too large (os error 27)"},
      {"one byte past the limit",
       [](const TempFolder& t) { write_file(t / "x.md", std::string(kMaxRequestBytes + 1, 'x')); },
       "File too large (os error 27)"},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    c.make(temp);
    std::string text;
    const auto read = read_file_in(held(temp.path()), "x.md", text);
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_EQ(read.error(), c.error) << c.name;
    EXPECT_LE(text.capacity(), kMaxRequestBytes + 1) << c.name;
  }
  TempFolder temp;
  write_file(temp / "x.md", std::string(kMaxRequestBytes, 'x'));
  std::string text;
  ASSERT_TRUE(read_file_in(held(temp.path()), "x.md", text).ok());
  EXPECT_EQ(text.size(), kMaxRequestBytes);
}

// A file that grows while it is read holds more than its size said: the limit holds all the same.
TEST(ReadLimited, AFileThatGrewPastTheLimitIsRefused) {
  TempFolder temp;
  write_file(temp / "x.md", std::string(kMaxRequestBytes + 1, 'x'));
  const UniqueFd file(::open((temp / "x.md").c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  const auto read = read_limited(file.get(), 10, text, kMaxRequestBytes);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "File too large (os error 27)");
}

// A link's text is walked a part at a time, folder links in it included, as the system would walk
// it: what it reaches is read, and what the system would refuse gives the system's text.
TEST(ReadFileIn, FollowsFolderLinksInsideALinksText) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    void (*make)(const TempFolder&);
    const char* read;  // the text read, or the error text
    bool ok;
  } cases[] = {
      {"through a folder link beside it",
       [](const TempFolder& t) {
         write_file(t / "real/x.md", "kept");
         fs::create_symlink("real", t / "docs");
         fs::create_symlink("../docs/x.md", t / "sub/x.md");
       },
       "kept", true},
      {"through a link to a link to a folder, absolute",
       [](const TempFolder& t) {
         write_file(t / "real/x.md", "kept");
         fs::create_symlink(t / "real/", t / "one");
         fs::create_symlink("../one", t / "sub/two");
         fs::create_symlink(t / "sub/two/./x.md", t / "sub/x.md");
       },
       "kept", true},
      {"folder links in a loop",
       [](const TempFolder& t) {
         fs::create_symlink("loop/x.md", t / "sub/x.md");
         fs::create_symlink("loop", t / "sub/loop");
       },
       "Too many levels of symbolic links (os error 40)", false},
      {"a file where a folder should be",
       [](const TempFolder& t) {
         write_file(t / "file", "x");
         fs::create_symlink("../file/x.md", t / "sub/x.md");
       },
       "Not a directory (os error 20)", false},
      {"a folder link that leads nowhere",
       [](const TempFolder& t) {
         fs::create_symlink("gone", t / "docs");
         fs::create_symlink("../docs/x.md", t / "sub/x.md");
       },
       "No such file or directory (os error 2)", false},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    fs::create_directories(temp / "sub");
    c.make(temp);
    std::string text;
    const auto read = read_file_in(held(temp / "sub"), "x.md", text);
    ASSERT_EQ(read.ok(), c.ok) << c.name << ": " << (read.ok() ? text : read.error());
    EXPECT_EQ(read.ok() ? text : read.error(), c.read) << c.name;
  }
}

// Names left out by a filter are not kept, but count all the same.
TEST(ListFolder, AFolderOfMoreEntriesThanTheBoundIsTooLarge) {
  TempFolder temp;
  for (const char* name : {"a", "b.md", "c"}) write_file(temp / name, "");
  const auto md_only = [](std::string_view name) { return name.ends_with(".md"); };
  const auto within = list_folder(held(temp.path()), 3);
  ASSERT_TRUE(within.ok()) << within.error();
  EXPECT_EQ(within->size(), 3u);
  const auto kept = list_folder(held(temp.path()), 3, md_only);
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(*kept, std::vector<std::string>{"b.md"});
  write_file(temp / "d", "");
  for (const auto& past : {list_folder(held(temp.path()), 3), list_folder(held(temp.path()), 3, md_only)}) {
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error(), "File too large (os error 27)");
  }
}

TEST(MakeFolderIn, SomethingElseInItsPlaceIsTheMakingsFailure) {
  TempFolder temp;
  write_file(temp / "file", "x");
  std::filesystem::create_symlink("gone", temp / "dangling");
  for (const char* name : {"file", "dangling"}) {
    const auto made = make_folder_in(held(temp.path()), name);
    ASSERT_FALSE(made.ok()) << name;
    EXPECT_EQ(made.error(), "File exists (os error 17)") << name;
  }
  std::filesystem::create_directory(temp / "folder");
  std::filesystem::create_symlink("folder", temp / "own-link");
  std::filesystem::create_symlink(temp / "folder/", temp / "own-link-ending-in-a-slash");
  for (const char* name : {"new", "folder", "own-link", "own-link-ending-in-a-slash"}) {
    const auto made = make_folder_in(held(temp.path()), name);
    ASSERT_TRUE(made.ok()) << name << ": " << made.error();
  }
  EXPECT_TRUE(std::filesystem::is_directory(temp / "new"));
}

}  // namespace
}  // namespace tovu
