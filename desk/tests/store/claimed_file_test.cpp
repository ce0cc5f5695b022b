#include "store/claimed_file.h"

#include <gtest/gtest.h>

#include <string>

#include "held_folder.h"
#include "temp_folder.h"

namespace tovu {
namespace {

using testing::held;
using testing::names_in;
using testing::TempFolder;
using testing::write_file;

const std::string kRequest =
    "---\ntitle: \"t\"\nstatus: open\ncreated: \"2026-03-05T09:07:02+09:00\"\n---\n\nbody\n";

TEST(ClaimedFile, NothingUnderTheNameIsNothingTaken) {
  TempFolder temp;
  const auto taken = ClaimedFile::take(held(temp.path()), "x.md");
  ASSERT_TRUE(taken.ok()) << taken.error();
  EXPECT_FALSE(taken->has_value());
}

// While taken, no listing sees it; it goes back without replacing anything, and never leaves
// the request twice under two names.
TEST(ClaimedFile, GoesBackWithoutReplacingAndNeverTwice) {
  const struct {
    const char* name;
    const char* meanwhile;  // what takes its name while it is held; null: nothing
    std::set<std::string> names;
    const char* at_x;  // the text under x.md after it went back
  } cases[] = {
      {"its name still free", nullptr, {"x.md"}, kRequest.c_str()},
      {"its name taken by another file", "another", {"x.md", "x-2.md"}, "another"},
      {"its name taken by the same request", kRequest.c_str(), {"x.md"}, kRequest.c_str()},
      {"its name taken by the same request in another layout",
       "---\ncreated: \"2026-03-05T09:07:02+09:00\"\n---\nother\n",
       {"x.md"},
       "---\ncreated: \"2026-03-05T09:07:02+09:00\"\n---\nother\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    write_file(temp / "x.md", kRequest);
    {
      auto taken = ClaimedFile::take(held(temp.path()), "x.md");
      ASSERT_TRUE(taken.ok() && taken->has_value());
      const auto hidden = names_in(temp.path());
      ASSERT_EQ(hidden.size(), 1u);
      EXPECT_TRUE(hidden.begin()->starts_with(".") && !hidden.begin()->ends_with(".md"))
          << *hidden.begin();
      if (c.meanwhile != nullptr) write_file(temp / "x.md", c.meanwhile);
    }  // not removed: it goes back
    EXPECT_EQ(names_in(temp.path()), c.names);
    EXPECT_EQ(testing::read_file(temp / "x.md"), c.at_x);
    if (c.names.contains("x-2.md")) {
      EXPECT_EQ(testing::read_file(temp / "x-2.md"), kRequest);
    }
  }
}

TEST(ClaimedFile, RemovedIsGone) {
  TempFolder temp;
  write_file(temp / "x.md", kRequest);
  auto taken = ClaimedFile::take(held(temp.path()), "x.md");
  ASSERT_TRUE(taken.ok() && taken->has_value());
  ASSERT_TRUE((*taken)->remove().ok());
  taken->reset();
  EXPECT_TRUE(names_in(temp.path()).empty());
}

}  // namespace
}  // namespace tovu
