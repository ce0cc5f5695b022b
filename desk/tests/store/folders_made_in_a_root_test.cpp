// The folders the store makes inside a root are for every member who may write the root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "store/task_ops.h"
#include "temp_folder.h"

namespace tovu {
namespace {

using testing::TempFolder;

// The group and other bits come from the root whatever the umask; the owner's stay the user's,
// and set-group-ID is inherited as the system does.
TEST(FoldersMadeInARoot, TakeTheRootsGroupAndOtherBitsWhateverTheUmask) {
  const struct {
    const char* name;
    mode_t root;
    mode_t umask;
    mode_t folders;
  } cases[] = {
      {"a team root at the usual umask", 02775, 022, 02775},
      {"a group root at a private umask", 0770, 077, 0770},
      {"a private root at an open umask", 0700, 0, 0700},
      {"a root the others may read, at a private umask", 0755, 077, 0755},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const std::string root = temp / "root";
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(root.c_str(), c.root), 0);
    Task task;
    task.title = "t";
    const mode_t old_mask = ::umask(c.umask);
    const auto created = create_task(root, task);
    const auto moved = created ? archive_task(root, created->file) : created;
    ::umask(old_mask);
    ASSERT_TRUE(moved.ok()) << moved.error();
    for (const char* folder : {"/inbox", "/archive"}) {
      struct stat info;
      ASSERT_EQ(::stat((root + folder).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.folders) << folder;
    }
    EXPECT_EQ(testing::names_in(root), (std::set<std::string>{"archive", "inbox"}));
  }
}

}  // namespace
}  // namespace tovu
