/*
 * Checks the store's UTF-8 checker against valid and malformed byte sequences, checks that the
 * lossy converter puts one replacement character where each malformed sequence was, and checks the
 * text io_error_text builds from an OS error code.
 */
#include "store/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "store/io_error.h"

namespace tovu {
namespace {

TEST(Utf8, Validation) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii text longer than eight", true},
      {"依頼😀é\uFFFD", true},
      {"\xC0\x80", false},             // overlong
      {"\xED\xA0\x80", false},         // surrogate
      {"\xF4\x90\x80\x80", false},     // past U+10FFFF
      {"\xE3\x81", false},             // cut short
      {"\x80", false},                 // stray continuation
      {"abcdefghijklmno\xff", false},  // after the ASCII fast path
      {"abcdefgh\xE3\x81\x82"
       "abcdefgh",
       true},
  };
  // Streaming the text shows which case failed.
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8, LossyReplacesEachMalformedSequenceOnce) {
  EXPECT_EQ(utf8_lossy("a\xff"
                       "b"),
            "a\uFFFD"
            "b");
  // The cut-short prefix becomes a single replacement, and the following ASCII byte is kept rather
  // than taken as part of it.
  EXPECT_EQ(utf8_lossy("\xE3\x81"
                       "a"),
            "\uFFFD"
            "a");
  // C0 never begins a valid sequence, so it and the orphaned continuation byte are replaced
  // separately.
  EXPECT_EQ(utf8_lossy("\xC0\x80"), "\uFFFD\uFFFD");
  EXPECT_EQ(utf8_lossy("依頼"), "依頼");
}

TEST(IoErrorText, SystemMessageAndCode) {
  EXPECT_EQ(io_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_text(13), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace tovu
