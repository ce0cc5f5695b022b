/*
 * Tests utf8_lossy, which copies well-formed UTF-8 unchanged and puts kFffd, the UTF-8 replacement
 * character, in place of ill-formed parts. A truncated prefix of a valid sequence becomes one
 * replacement. Each byte of a surrogate, overlong or above-U+10FFFF sequence, and each invalid
 * lead byte, becomes its own replacement.
 */
#include "store/utf8.h"

#include <gtest/gtest.h>

namespace tovu {
namespace {

constexpr char kFffd[] = "\xEF\xBF\xBD";

struct Case {
  const char* name;
  std::string bytes;
  std::string text;
};

TEST(LossyUtf8, ReplacesEachIllFormedPartOnly) {
  const std::string r = kFffd;
  const Case cases[] = {
      {"valid text unchanged", "/home/ユーザー/依頼 é 😀\\x", "/home/ユーザー/依頼 é 😀\\x"},
      {"empty", "", ""},
      {"lone continuation byte", "a\x80z", "a" + r + "z"},
      {"invalid lead bytes", "\xC0\xC1\xF5\xFF", r + r + r + r},
      {"truncated three-byte sequence is one replacement", "a\xE3\x81z", "a" + r + "z"},
      {"truncated at the end", "a\xF0\x9F\x98", "a" + r},
      {"surrogate encoding", "\xED\xA0\x80", r + r + r},
      {"overlong encoding", "\xE0\x80\xAF", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"Latin-1 name between valid parts", "/mnt/caf\xE9/x", "/mnt/caf" + r + "/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.name;
  }
}

}  // namespace
}  // namespace tovu
