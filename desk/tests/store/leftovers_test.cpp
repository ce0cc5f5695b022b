#include "store/leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "held_folder.h"
#include "store/atomic_file.h"
#include "store/claimed_file.h"
#include "store/task_ops.h"
#include "temp_folder.h"

namespace tovu {
namespace {

using testing::held;
using testing::names_in;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

const std::string kRequest =
    "---\ntitle: \"t\"\nstatus: open\ncreated: \"2026-03-05T09:07:02+09:00\"\n---\n\nbody\n";
const std::string kClaim = ".tovu-0123456789abcdef.claim";

void age(const std::string& path) {
  const timespec minute_ago{::time(nullptr) - 60, 0};
  const timespec times[] = {minute_ago, minute_ago};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A claim whose move died holds its file under its own name: the next listing puts it back, or
// removes it where its request is already there or in the other folder.
TEST(Leftovers, AListingPutsRightAClaimWhoseMoveDied) {
  const struct {
    const char* name;
    const char* in_inbox;    // x.md in inbox beside the claim; null: none
    const char* in_archive;  // x.md in archive; null: none
    std::set<std::string> inbox_after;
    int listed;
  } cases[] = {
      {"its request nowhere else: back under its name", nullptr, nullptr, {"x.md"}, 1},
      {"its request in the other folder: removed", nullptr, kRequest.c_str(), {}, 1},
      {"its request back under its name: removed", kRequest.c_str(), nullptr, {"x.md"}, 1},
      {"its name taken by another file: the next name", "another", nullptr, {"x.md", "x-2.md"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    write_file(temp / ("inbox/" + kClaim + "/x.md"), kRequest);
    if (c.in_inbox != nullptr) write_file(temp / "inbox/x.md", c.in_inbox);
    if (c.in_archive != nullptr) write_file(temp / "archive/x.md", c.in_archive);
    const auto listed = list_tasks(temp.path());
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(static_cast<int>(listed->size()), c.listed);
    EXPECT_EQ(names_in(temp / "inbox"), c.inbox_after);
    if (c.inbox_after.contains("x-2.md")) {
      EXPECT_EQ(read_file(temp / "inbox/x-2.md"), kRequest);
    }
  }
}

// What a live call uses stays, however old; what no call holds goes once stale, and only then.
TEST(Leftovers, OnlyStaleEntriesNoLiveCallHoldsGo) {
  TempFolder temp;
  write_file(temp / "inbox/x.md", kRequest);
  write_file(temp / "inbox/y.md", kRequest);
  write_file(temp / "inbox/.tovu-00000000000000aa.tmp", "dead, stale");
  write_file(temp / "inbox/.tovu-00000000000000bb.tmp", "dead, fresh");
  std::filesystem::create_directories(temp / "inbox/.tovu-00000000000000cc.claim");
  std::filesystem::create_directories(temp / "inbox/.tovu-00000000000000dd.tmp");
  // Left by an earlier version under a name it cannot tell: kept.
  write_file(temp / "inbox/.tovu-00000000000000ee.claim", kRequest);
  auto live_temp = TempFile::write(held(temp / "inbox"), "live");
  ASSERT_TRUE(live_temp.ok()) << live_temp.error();
  auto live_claim = ClaimedFile::take(held(temp / "inbox"), "y.md");
  ASSERT_TRUE(live_claim.ok() && live_claim->has_value());
  const std::string inbox = temp / "inbox";
  for (const std::string& name : names_in(inbox)) {
    if (name != ".tovu-00000000000000bb.tmp" && name.starts_with(".tovu-")) age(inbox + "/" + name);
  }
  const auto before = names_in(inbox);
  const auto listed = list_tasks(temp.path());
  ASSERT_TRUE(listed.ok()) << listed.error();
  auto expected = before;
  for (const char* gone : {".tovu-00000000000000aa.tmp", ".tovu-00000000000000cc.claim",
                           ".tovu-00000000000000dd.tmp"}) {
    EXPECT_EQ(expected.erase(gone), 1u) << gone;
  }
  EXPECT_EQ(names_in(inbox), expected);
  ASSERT_TRUE((*live_claim)->remove().ok());
  ASSERT_TRUE(live_temp->place_new("z.md").ok());
}

}  // namespace
}  // namespace tovu
