#include "store/members_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace tovu {
namespace {

using testing::exists;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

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
  write_file(temp / "members.json",
             "\n[\"A\", {\"name\": \"B\", \"yomi\": \"b\", \"extra\": 1}, [\"C\", \"し\", \"😀\"], "
             "\"A\"]\n");
  const auto members = read_members(temp.path());
  ASSERT_TRUE(members.ok()) << members.error();
  EXPECT_EQ(*members,
            (std::vector<Member>{{"A", "", ""}, {"B", "b", ""}, {"C", "し", "😀"}, {"A", "", ""}}));
}

TEST(ReadMembers, Refusals) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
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
    ASSERT_FALSE(members.ok()) << c.text;
    EXPECT_EQ(members.error(), c.error) << c.text;
  }
}

TEST(ReadMembers, AFolderInPlaceOfTheFileFails) {
  TempFolder temp;
  std::filesystem::create_directories(temp / "members.json");
  const auto members = read_members(temp.path());
  ASSERT_FALSE(members.ok());
  EXPECT_EQ(members.error(), "Is a directory (os error 21)");
}

TEST(RenderMembers, PrettyLayoutToTheByte) {
  EXPECT_EQ(render_members({}), "[]");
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
  ASSERT_TRUE(write_members(root, members).ok());
  EXPECT_EQ(read_file(root + "/members.json"), render_members(members));
  EXPECT_EQ(testing::names_in(root), std::set<std::string>{"members.json"});
  const auto read = read_members(root);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, members);

  ASSERT_TRUE(write_members(root, {}).ok());
  EXPECT_EQ(read_file(root + "/members.json"), "[]");
}

TEST(WriteMembers, FailuresGiveTheSystemTextAndLeaveTheOldFile) {
  TempFolder temp;
  write_file(temp / "file-root", "x");
  const auto under_file = write_members(temp / "file-root", {{"a", "", ""}});
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(under_file.error(), "File exists (os error 17)");

  std::filesystem::create_directories(temp / "root/members.json/inner");
  const auto over_folder = write_members(temp / "root", {{"a", "", ""}});
  ASSERT_FALSE(over_folder.ok());
  EXPECT_EQ(over_folder.error(), "Is a directory (os error 21)");
  EXPECT_EQ(testing::names_in(temp / "root"), std::set<std::string>{"members.json"});
}

}  // namespace
}  // namespace tovu
