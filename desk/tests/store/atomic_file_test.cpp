/*
 * Tests write_file_atomic, TempFile and the no_replace placing functions, each in a fresh
 * TempFolder opened through held(). Text goes to a temporary name first and is then placed, so
 * tests check the final text and also that names_in shows no leftover temporary file. The
 * permission tests change the process-wide umask around a single write and restore it straight
 * away.
 */
#include "store/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "held_folder.h"
#include "temp_folder.h"

namespace tovu {
namespace {

using testing::held;
using testing::names_in;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

TEST(WriteFileAtomic, CreatesOrReplacesAndLeavesNoTemporaryFile) {
  TempFolder temp;
  ASSERT_TRUE(write_file_atomic(held(temp.path()), "members.json", "first").ok());
  ASSERT_TRUE(write_file_atomic(held(temp.path()), "members.json", "second").ok());
  EXPECT_EQ(read_file(temp / "members.json"), "second");
  EXPECT_EQ(names_in(temp.path()), std::set<std::string>{"members.json"});
}

// Readable by whoever may look into the folder, whatever the writer's umask; writable by every
// user only where the folder is.
TEST(WriteFileAtomic, NewFileIsSharedAsItsFolderIsWhateverTheUmask) {
  // Worked rows: a 0755 folder gives 0644 under umask 022, and a 0700 folder gives 0600. A 02775
  // folder gives 0644 under umask 077 but 0664 under umask 000. No row expects the set-group-ID or
  // execute bits on the file.
  const struct {
    mode_t folder, umask, file;
  } cases[] = {
      {0755, 022, 0644},  {0700, 022, 0600},  {02775, 077, 0644},
      {02775, 000, 0664}, {02770, 002, 0660}, {0777, 000, 0666},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << "folder " << c.folder << ", umask " << c.umask);
    TempFolder temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), c.folder), 0);
    // umask returns the previous mask; putting it back straight after the write keeps later cases
    // from inheriting the test mask.
    const mode_t old_mask = ::umask(c.umask);
    const auto written = write_file_atomic(held(temp.path()), "x.md", "text");
    ::umask(old_mask);
    ASSERT_TRUE(written.ok()) << written.error();
    struct stat info;
    ASSERT_EQ(::stat((temp / "x.md").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.file);
  }
}

// Other members read the file too: a writer with a private umask must not take that away.
TEST(WriteFileAtomic, ReplacedFileKeepsItsPermissionBitsAndGroup) {
  TempFolder temp;
  write_file(temp / "members.json", "old");
  ASSERT_EQ(::chmod((temp / "members.json").c_str(), 0664), 0);
  // As root the file can be given group 100; otherwise the test uses the effective group, which
  // the owner may set.
  const gid_t group = ::getegid() == 0 ? 100 : ::getegid();  // another group, where allowed
  ASSERT_EQ(::chown((temp / "members.json").c_str(), static_cast<uid_t>(-1), group), 0);
  // A 077 umask would strip group and other bits from a newly created file. 0664 and the group
  // surviving show that they are carried over from the replaced file.
  const mode_t old_mask = ::umask(077);
  const auto written = write_file_atomic(held(temp.path()), "members.json", "new");
  ::umask(old_mask);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_file(temp / "members.json"), "new");
  struct stat info;
  ASSERT_EQ(::stat((temp / "members.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0664u);
  EXPECT_EQ(info.st_gid, group);
}

TEST(WriteFileAtomic, RefusesATextNoReaderWouldTake) {
  TempFolder temp;
  const auto written =
      write_file_atomic(held(temp.path()), "x.md", std::string(kMaxRequestBytes + 1, 'x'));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  EXPECT_TRUE(names_in(temp.path()).empty());
  EXPECT_TRUE(write_file_atomic(held(temp.path()), "x.md", std::string(kMaxRequestBytes, 'x')).ok());
}

TEST(TempFile, TheTemporaryNameIsNeverARequestFileAndGoesAwayUnplaced) {
  TempFolder temp;
  {
    auto file = TempFile::write(held(temp.path()), "half");
    ASSERT_TRUE(file.ok()) << file.error();
    const auto names = names_in(temp.path());
    ASSERT_EQ(names.size(), 1u);
    // The temporary name must not end in .md, so a listing of request files does not pick up a
    // half-written one.
    EXPECT_NE(names.begin()->substr(names.begin()->size() - 3), ".md");
    EXPECT_EQ(read_file(file->path()), "half");
  }
  // The TempFile went out of scope without being placed, and that removed its file.
  EXPECT_TRUE(names_in(temp.path()).empty());
}

TEST(TempFile, PlaceNewNeverReplaces) {
  TempFolder temp;
  write_file(temp / "taken.md", "keep");
  auto file = TempFile::write(held(temp.path()), "new");
  ASSERT_TRUE(file.ok()) << file.error();
  const auto taken = file->place_new("taken.md");
  ASSERT_TRUE(taken.ok()) << taken.error();
  // An occupied target is reported as ok with false, not as an error; the temporary file stays
  // unplaced and can be tried under another name.
  EXPECT_FALSE(*taken);
  const auto free = file->place_new("free.md");
  ASSERT_TRUE(free.ok()) << free.error();
  EXPECT_TRUE(*free);
  EXPECT_EQ(read_file(temp / "taken.md"), "keep");
  EXPECT_EQ(read_file(temp / "free.md"), "new");
  EXPECT_EQ(names_in(temp.path()), (std::set<std::string>{"free.md", "taken.md"}));
}

// Each way of placing without replacing, including the fallbacks for file systems without
// RENAME_NOREPLACE or hard links.
TEST(NoReplace, EveryMethodRefusesAnExistingTargetAndPlacesAFreeOne) {
  const struct {
    const char* name;
    int (*place)(int, const std::string&, int, const std::string&);
  } methods[] = {{"rename_no_replace", no_replace::rename_no_replace},
                 {"link_then_unlink", no_replace::link_then_unlink},
                 {"claim_then_rename", no_replace::claim_then_rename}};
  for (const auto& m : methods) {
    TempFolder temp;
    write_file(temp / ".tmp", "new");
    write_file(temp / "taken.md", "keep");
    // Each method returns an errno value: EEXIST for a taken target and 0 on success. AT_FDCWD
    // lets the absolute paths resolve as given.
    EXPECT_EQ(m.place(AT_FDCWD, temp / ".tmp", AT_FDCWD, temp / "taken.md"), EEXIST) << m.name;
    EXPECT_EQ(read_file(temp / "taken.md"), "keep") << m.name;
    EXPECT_EQ(m.place(AT_FDCWD, temp / ".tmp", AT_FDCWD, temp / "free.md"), 0) << m.name;
    EXPECT_EQ(read_file(temp / "free.md"), "new") << m.name;
    EXPECT_EQ(names_in(temp.path()), (std::set<std::string>{"free.md", "taken.md"})) << m.name;
  }
}

}  // namespace
}  // namespace tovu
