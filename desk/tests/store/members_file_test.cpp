/*
 * Tests reading, rendering and writing the members.json list in a root folder. Reading takes a
 * JSON array whose items are a bare name, an object with a name, or a three-string array, and
 * refuses anything else with the parser's message and position or the system's text. Writing
 * renders a fixed pretty layout and refuses any list a reader would refuse. It creates a missing
 * root and follows links to the file they lead to, leaving the links in place. Failed writes leave
 * the old file and no stray file behind. The ownership test needs root privileges and skips
 * otherwise.
 */
#include "store/members_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/limits.h"
#include "temp_folder.h"

namespace tovu {
namespace {

using testing::exists;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Both a root without the file and a root that does not exist read as an empty list, and neither
// the file nor the root is created.
TEST(ReadMembers, MissingFileOrRootIsAnEmptyListAndCreatesNothing) {
  TempFolder temp;
  const auto in_root = read_members(temp.path());
  ASSERT_TRUE(in_root.ok()) << in_root.error();
  EXPECT_TRUE(in_root->empty());
  EXPECT_FALSE(exists(temp / "members.json"));

  const auto no_root = read_members(temp / "missing");
  ASSERT_TRUE(no_root.ok()) << no_root.error();
  EXPECT_TRUE(no_root->empty());
  EXPECT_FALSE(exists(temp / "missing"));
}

TEST(ReadMembers, AcceptsBareStringsObjectsAndArrays) {
  TempFolder temp;
  // The newlines around the array are JSON whitespace, the key "extra" is ignored, and missing
  // yomi and icon become empty. In the array form, positions map to name, yomi and icon in that
  // order. The repeated "A" stays, so the reader does not drop duplicates.
  write_file(temp / "members.json",
             "\n[\"A\", {\"name\": \"B\", \"yomi\": \"b\", \"extra\": 1}, [\"C\", \"し\", \"😀\"], "
             "\"A\"]\n");
  const auto members = read_members(temp.path());
  ASSERT_TRUE(members.ok()) << members.error();
  EXPECT_EQ(*members,
            (std::vector<Member>{{"A", "", ""}, {"B", "b", ""}, {"C", "し", "😀"}, {"A", "", ""}}));
}

// A list of `count` empty names, as a member planting one might write it.
std::string empty_names(std::size_t count) {
  // For example, count 3 gives [\"\",\"\",\"\"]. Count 0 still yields one entry, because the first
  // is written unconditionally.
  std::string text = "[\"\"";
  for (std::size_t i = 1; i < count; ++i) text += ",\"\"";
  return text + "]";
}

// The first two cases pass kMaxMembers and kMaxMembersFileBytes by one and both report the EFBIG
// text. The others cover a top-level object, empty text, a leading byte order mark, trailing text,
// a number item, a missing name, a short array, null and a non-UTF-8 byte.
TEST(ReadMembers, Refusals) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {empty_names(kMaxMembers + 1), "File too large (os error 27)"},
      {"[" + std::string(kMaxMembersFileBytes, ' ') + "]", "File too large (os error 27)"},
      {"{\"name\": \"A\"}", "invalid type: map, expected a sequence at line 1 column 0"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
      {"[]\nmore", "trailing characters at line 2 column 1"},
      {"[\"A\", 5]", "invalid type: integer `5`, expected struct Member"},
      {"[{\"yomi\": \"b\"}]", "missing field `name`"},
      {"[[]]", "invalid length 0, expected struct Member with 3 elements"},
      {"[null]", "invalid type: null, expected struct Member"},
      {"[\"caf\xe9\"]", "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    write_file(temp / "members.json", c.text);
    const auto members = read_members(temp.path());
    // Messages show only the first 40 characters, since two of the texts run to the size limit.
    ASSERT_FALSE(members.ok()) << c.text.substr(0, 40);
    EXPECT_EQ(members.error(), c.error) << c.text.substr(0, 40);
  }
  TempFolder temp;
  // Exactly kMaxMembers entries are accepted, so the member limit is inclusive.
  write_file(temp / "members.json", empty_names(kMaxMembers));
  const auto members = read_members(temp.path());
  ASSERT_TRUE(members.ok()) << members.error();
  EXPECT_EQ(members->size(), kMaxMembers);
}

TEST(ReadMembers, AFolderInPlaceOfTheFileFails) {
  TempFolder temp;
  // A folder in place of members.json is an error (EISDIR), not a missing file that would read as
  // empty.
  std::filesystem::create_directories(temp / "members.json");
  const auto members = read_members(temp.path());
  ASSERT_FALSE(members.ok());
  EXPECT_EQ(members.error(), "Is a directory (os error 21)");
}

TEST(RenderMembers, PrettyLayoutToTheByte) {
  EXPECT_EQ(render_members({}), "[]");
  // The layout has a two-space indent, always the three keys in the order name, yomi, icon (even
  // when empty), no trailing newline, and "[]" for an empty list.
  EXPECT_EQ(
      render_members({{"自分", "じぶん", "😀"}}),
      "[\n  {\n    \"name\": \"自分\",\n    \"yomi\": \"じぶん\",\n    \"icon\": \"😀\"\n  }\n]");
  EXPECT_EQ(render_members({{"a\"b", "", ""}, {"c\\d\n", "\x01", "/"}}),
            "[\n  {\n    \"name\": \"a\\\"b\",\n    \"yomi\": \"\",\n    \"icon\": \"\"\n  },\n"
            "  {\n    \"name\": \"c\\\\d\\n\",\n    \"yomi\": \"\\u0001\",\n    \"icon\": \"/\"\n"
            "  }\n]");
}

TEST(WriteMembers, CreatesTheRootAndReadsBackTheSameList) {
  TempFolder temp;
  const std::string root = temp / "new/root";
  const std::vector<Member> members = {
      {"自分", "じぶん", "😀"}, {"", "", ""}, {"自分", "じぶん", "😀"}};
  // Both missing levels of "new/root" must be created. The names_in check shows no temporary file
  // is left beside the list.
  ASSERT_TRUE(write_members(root, members).ok());
  EXPECT_EQ(read_file(root + "/members.json"), render_members(members));
  EXPECT_EQ(testing::names_in(root), std::set<std::string>{"members.json"});
  const auto read = read_members(root);
  ASSERT_TRUE(read.ok()) << read.error();
  // Empty names and duplicates round-trip unchanged.
  EXPECT_EQ(*read, members);

  // Writing an empty list afterwards replaces the file with "[]".
  ASSERT_TRUE(write_members(root, {}).ok());
  EXPECT_EQ(read_file(root + "/members.json"), "[]");
}

// Nothing is written that a reader would refuse: too many members, or too long a text.
TEST(WriteMembers, RefusesAListNoReaderWouldTakeAndKeepsTheOldOne) {
  const std::vector<Member> too_many(kMaxMembers + 1);
  // Two names of half kMaxMembersFileBytes each, plus brackets, keys and quotes, render longer
  // than the file limit.
  const std::vector<Member> too_long(2, Member{std::string(kMaxMembersFileBytes / 2, 'a'), "", ""});
  for (const auto* members : {&too_many, &too_long}) {
    TempFolder temp;
    write_file(temp / "members.json", "[]");
    const auto written = write_members(temp.path(), *members);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "File too large (os error 27)");
    // The refusal comes before anything is written, so the old "[]" survives.
    EXPECT_EQ(read_file(temp / "members.json"), "[]");
  }
  TempFolder temp;
  // Even at the member limit, with multi-byte text in every field, the rendering stays within the
  // byte limit, so such a list writes and reads back.
  const std::vector<Member> most(kMaxMembers, Member{"自分", "じぶん", "😀"});
  ASSERT_TRUE(write_members(temp.path(), most).ok());
  const auto read = read_members(temp.path());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, most);
}

TEST(WriteMembers, FailuresGiveTheSystemTextAndLeaveTheOldFile) {
  TempFolder temp;
  write_file(temp / "file-root", "x");
  // Making the root folder where a regular file already stands fails with EEXIST.
  const auto under_file = write_members(temp / "file-root", {{"a", "", ""}});
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(under_file.error(), "File exists (os error 17)");

  // A nonempty folder named members.json cannot be replaced, so the write fails with EISDIR and
  // leaves no temporary file in root.
  std::filesystem::create_directories(temp / "root/members.json/inner");
  const auto over_folder = write_members(temp / "root", {{"a", "", ""}});
  ASSERT_FALSE(over_folder.ok());
  EXPECT_EQ(over_folder.error(), "Is a directory (os error 21)");
  EXPECT_EQ(testing::names_in(temp / "root"), std::set<std::string>{"members.json"});
}

constexpr uid_t kOtherUser = 65534;  // nobody

bool is_link(const std::string& path) {
  // symlink_status inspects the link itself rather than what it leads to.
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path));
}

// A member list kept elsewhere through links (one relative, then one absolute) is written there;
// the links stay links and no temporary file is left beside the link or the list.
TEST(WriteMembers, WritesThroughLinksToTheFileTheyLeadTo) {
  TempFolder temp;
  std::filesystem::create_directories(temp / "root");
  write_file(temp / "shared/list.json", "[]");
  std::filesystem::create_symlink(temp / "shared/list.json", temp / "shared/current.json");
  // This is a two-link chain: the relative link in root leads to current.json, which leads by
  // absolute path to list.json, where the text must land.
  std::filesystem::create_symlink("../shared/current.json", temp / "root/members.json");

  const std::vector<Member> members = {{"自分", "じぶん", "😀"}};
  const auto written = write_members(temp / "root", members);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_file(temp / "shared/list.json"), render_members(members));
  EXPECT_TRUE(is_link(temp / "root/members.json"));
  EXPECT_TRUE(is_link(temp / "shared/current.json"));
  // Both name checks show no temporary file left beside the link or beside the list.
  EXPECT_EQ(testing::names_in(temp / "root"), std::set<std::string>{"members.json"});
  EXPECT_EQ(testing::names_in(temp / "shared"),
            (std::set<std::string>{"current.json", "list.json"}));
  const auto read = read_members(temp / "root");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, members);
}

// A link that cannot be written through fails with the system's text and changes nothing: no
// file appears where it leads, and nothing replaces the link.
TEST(WriteMembers, LinksThatCannotBeFollowedFail) {
  const testing::FolderCase cases[] = {
      {"leads nowhere",
       [](const TempFolder& t) {
         // Writing through this link must not create gone.json.
         std::filesystem::create_symlink("gone.json", t / "root/members.json");
       },
       "No such file or directory (os error 2)"},
      {"loop",
       [](const TempFolder& t) {
         std::filesystem::create_symlink("b.json", t / "root/members.json");
         // The two links point at each other, so following them never ends in a file.
         std::filesystem::create_symlink("members.json", t / "root/b.json");
       },
       "Too many levels of symbolic links (os error 40)"},
      {"leads to a folder",
       [](const TempFolder& t) {
         std::filesystem::create_directories(t / "root/folder");
         std::filesystem::create_symlink("folder", t / "root/members.json");
       },
       "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    std::filesystem::create_directories(temp / "root");
    c.make(temp);
    const auto before = testing::names_in(temp / "root");
    const auto written = write_members(temp / "root", {{"a", "", ""}});
    ASSERT_FALSE(written.ok()) << c.name;
    EXPECT_EQ(written.error(), c.error) << c.name;
    // Unchanged names show that no target was created and no temporary file was left.
    EXPECT_EQ(testing::names_in(temp / "root"), before) << c.name;
    EXPECT_TRUE(is_link(temp / "root/members.json")) << c.name;
  }
}

// A link in a shared folder may be anyone's: another user's link is followed to a list of that
// same user, never to a file of the writer's, which stays as it was.
TEST(WriteMembers, AnotherUsersLinkIsFollowedOnlyToTheirOwnFile) {
  // chown and lchown to another user need privilege.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  for (const bool target_is_theirs : {true, false}) {
    SCOPED_TRACE(target_is_theirs ? "their list" : "the writer's file");
    TempFolder temp;
    write_file(temp / "elsewhere/list.json", "[]");
    std::filesystem::create_directories(temp / "root");
    std::filesystem::create_symlink(temp / "elsewhere/list.json", temp / "root/members.json");
    // lchown gives the link, not its target, to the other user.
    ASSERT_EQ(::lchown((temp / "root/members.json").c_str(), kOtherUser, kOtherUser), 0);
    if (target_is_theirs) {
      // Only in this run does the target belong to the link's owner. In the other run it stays the
      // writer's, and the write must be refused with EACCES, leaving "[]" unchanged.
      ASSERT_EQ(::chown((temp / "elsewhere/list.json").c_str(), kOtherUser, kOtherUser), 0);
    }
    const auto written = write_members(temp / "root", {{"a", "", ""}});
    if (target_is_theirs) {
      ASSERT_TRUE(written.ok()) << written.error();
      EXPECT_EQ(read_file(temp / "elsewhere/list.json"), render_members({{"a", "", ""}}));
    } else {
      ASSERT_FALSE(written.ok());
      EXPECT_EQ(written.error(), "Permission denied (os error 13)");
      EXPECT_EQ(read_file(temp / "elsewhere/list.json"), "[]");
    }
    EXPECT_TRUE(is_link(temp / "root/members.json"));
    // Only list.json remains, so no temporary file was left where the link leads.
    EXPECT_EQ(testing::names_in(temp / "elsewhere"), std::set<std::string>{"list.json"});
  }
}

}  // namespace
}  // namespace tovu
