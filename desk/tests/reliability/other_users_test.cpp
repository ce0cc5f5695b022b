// Members sharing one machine, each with an account of their own and a private umask: the member
// list one of them rewrites stays readable by the others.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "reliability/child_process.h"
#include "reliability/helpers/shared_values.h"
#include "store/members_file.h"

namespace tovu::testing {
namespace {

constexpr uid_t kWriter = 65534;  // nobody
constexpr gid_t kWriterGroup = 65534;
constexpr uid_t kReader = 2;  // bin: in none of the groups below
constexpr gid_t kReaderGroup = 2;
constexpr gid_t kTeamGroup = 100;
constexpr gid_t kOtherGroup = 1;

struct Outcome {
  bool ok;
  std::string output;
};

// Runs the helper as that user with a private umask and answers whether it succeeded and what
// it printed.
Outcome as_member(uid_t uid, gid_t gid, const std::string& groups, const std::string& action,
                  const std::string& root) {
  Pipe output;
  const pid_t pid = start_process({helper_path("as_member"), std::to_string(uid),
                                   std::to_string(gid), groups, "077", action, root},
                                  -1, output.write_end());
  output.close_write();
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = read(output.read_end(), buffer, sizeof buffer)) > 0) text.append(buffer, got);
  const int status = pid < 0 ? -1 : wait_for(pid);
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, text};
}

TEST(OtherUsers, RewrittenMemberListKeepsItsPermissionBitsAndGroupForTheOthers) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  const struct {
    const char* name;
    gid_t list_group;
    std::string writer_groups;
    gid_t expected_group;
    bool through_link;  // members.json a link to a list in another shared folder
  } cases[] = {
      {"writer in the list's group", kTeamGroup, std::to_string(kTeamGroup), kTeamGroup, false},
      {"writer outside the list's group", kOtherGroup, "-", kWriterGroup, false},
      {"list kept elsewhere through a link", kTeamGroup, std::to_string(kTeamGroup), kTeamGroup,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot temp;
    const std::string root = temp.path() + "/root";
    const std::string list = c.through_link ? temp.path() + "/shared/members.json"
                                            : root + "/members.json";
    ASSERT_TRUE(write_members(c.through_link ? temp.path() + "/shared" : root, members_b()).ok());
    ASSERT_TRUE(mkdir(root.c_str(), 0777) == 0 || errno == EEXIST);
    if (c.through_link) {
      ASSERT_EQ(symlink("../shared/members.json", (root + "/members.json").c_str()), 0);
      ASSERT_EQ(chmod((temp.path() + "/shared").c_str(), 0777), 0);
    }
    ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(root.c_str(), 0777), 0);
    ASSERT_EQ(chown(list.c_str(), 0, c.list_group), 0);
    ASSERT_EQ(chmod(list.c_str(), 0664), 0);

    const Outcome written = as_member(kWriter, kWriterGroup, c.writer_groups, "write", root);
    ASSERT_TRUE(written.ok) << written.output;
    struct stat info;
    ASSERT_EQ(stat(list.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kWriter);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(info.st_gid, c.expected_group);
    ASSERT_EQ(lstat((root + "/members.json").c_str(), &info), 0);
    EXPECT_EQ(S_ISLNK(info.st_mode), c.through_link);

    const Outcome read = as_member(kReader, kReaderGroup, "-", "read", root);
    EXPECT_TRUE(read.ok) << read.output;
    EXPECT_EQ(read.output, std::to_string(members_a().size()) + "\n");
  }
}

}  // namespace
}  // namespace tovu::testing
