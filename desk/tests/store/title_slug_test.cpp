/*
 * Tests title_slug, which turns a title into a file-name part. Each code point that is not Unicode
 * alphanumeric, a hyphen or an underscore becomes one underscore, with no trimming. An empty title
 * gives "task", and the result stops at thirty code points.
 */
#include <gtest/gtest.h>

#include <string>

#include "store/task_ops.h"

namespace tovu {
namespace {

// "依頼 #1 (テスト)" maps the space, '#', space, '(' and ')' to one underscore each. The emoji is one
// code point and so gives one underscore.
TEST(TitleSlug, Cases) {
  const struct {
    std::string title;
    std::string slug;
  } cases[] = {
      {"", "task"},
      {"依頼 #1 (テスト)", "依頼__1__テスト_"},
      {"a/b\\c", "a_b_c"},
      {"x-y_z.w", "x-y_z_w"},
      {"  padded  ", "__padded__"},  // untrimmed
      {"😀 ok", "__ok"},
      {"Ⅻ½１２é", "Ⅻ½１２é"},  // Nl, No, full-width Nd and accented letters stay
      {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
      {"1234567890123456789012345678901234567890", "123456789012345678901234567890"},
      // Thirty characters, not thirty bytes.
      {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五",
       "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"},
  };
  for (const auto& c : cases) EXPECT_EQ(title_slug(c.title), c.slug) << c.title;
}

// An ill-formed byte is replaced like any other non-alphanumeric character, one underscore for the
// byte.
TEST(TitleSlug, MalformedBytesBecomeUnderscores) {
  EXPECT_EQ(title_slug("a\xff"
                       "b"),
            "a_b");
}

}  // namespace
}  // namespace tovu
