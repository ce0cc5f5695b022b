// notify: hands title and body over as the page sent them and answers at once.
#include <gtest/gtest.h>

#include "command_fixture.h"

namespace tovu {
namespace {

using testing::CommandFixture;

// Extra keys are ignored, and title and body, leading space and newline included, reach the
// facility unchanged. Success answers the JSON text null.
TEST(Notify, HandsOverExactlyAndAnswersNull) {
  CommandFixture fixture;
  auto answer = fixture.call(
      "notify", R"({"title":"新しい依頼が届きました","body":" 佐藤: 見積もり\n","app":{},"x":1})");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->text, "null");

  // Empty strings count as values, not as missing keys.
  answer = fixture.call("notify", R"({"title":"","body":""})");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->text, "null");

  ASSERT_EQ(fixture.notifications.shown.size(), 2u);
  EXPECT_EQ(fixture.notifications.shown[0].title, "新しい依頼が届きました");
  EXPECT_EQ(fixture.notifications.shown[0].body, " 佐藤: 見積もり\n");
  EXPECT_EQ(fixture.notifications.shown[1].title, "");
  EXPECT_EQ(fixture.notifications.shown[1].body, "");
}

TEST(Notify, FacilityFailureIsTheAnswer) {
  CommandFixture fixture;
  // The facility's own error text becomes the answer unchanged.
  fixture.notifications.failure = "No such file or directory (os error 2)";
  auto answer = fixture.call("notify", R"({"title":"t","body":"b"})");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->text, "No such file or directory (os error 2)");
}

TEST(Notify, MissingBodyShowsNothing) {
  CommandFixture fixture;
  auto answer = fixture.call("notify", R"({"title":"t"})");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->text,
            "invalid args `body` for command `notify`: command notify missing required key body");
  // The refusal happens before the facility is called.
  EXPECT_TRUE(fixture.notifications.shown.empty());
}

}  // namespace
}  // namespace tovu
