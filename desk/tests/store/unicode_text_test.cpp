/*
 * Tests the UTF-8 helpers. trim_white_space strips Unicode white space at both ends only, and
 * next_code_point decodes one code point and moves the position past it, giving kIllFormed for
 * bytes that form no well-formed sequence. is_unicode_alphanumeric classifies single code points.
 */
#include "store/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovu {
namespace {

// The set includes U+0085, no-break and ideographic spaces and the line and paragraph separators.
// It leaves out the byte-order mark, zero-width space and U+180E, and blanks between other
// characters are never touched.
TEST(TrimWhiteSpace, RemovesTheUnicodeSetAtBothEndsOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\u3000依頼\u3000", "依頼"},  // ideographic space
      {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205fx\u3000", "x"},
      {"a\u3000\u3000b", "a\u3000\u3000b"},
      {"\ufeffa\ufeff", "\ufeffa\ufeff"},  // BOM is not white space
      {"\u200ba\u200b", "\u200ba\u200b"},  // zero-width space neither
      {"\u180ea", "\u180ea"},              // Mongolian vowel separator left the set
      {"\u3001", "\u3001"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

// In "\xc2\x85\x85" the first two bytes decode to U+0085, which is trimmed, while the stray
// continuation byte stops trimming. A truncated, overlong or surrogate sequence is never taken for
// a blank.
TEST(TrimWhiteSpace, IllFormedBytesAreNeverWhiteSpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" \xff ", "\xff"},
      {"\x85 a \x85", "\x85 a \x85"},     // lone continuation byte, not U+0085
      {" \xc2", "\xc2"},                  // truncated sequence at the end
      {"\xc2\x85\x85", "\x85"},           // U+0085 then a stray continuation byte
      {"\xe3\x80 ", "\xe3\x80"},          // truncated ideographic space
      {"\xc0\xa0x", "\xc0\xa0x"},         // overlong blank
      {"\xed\xa0\x80 ", "\xed\xa0\x80"},  // surrogate
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed);
}

// The truncated "\xe4\xbe" yields two kIllFormed, so each ill-formed byte is stepped over on its
// own; this loop relies on pos always advancing.
TEST(NextCodePoint, DecodesWellFormedAndStepsOverIllFormedBytes) {
  const std::string text = "aé依😀\xff\xe4\xbe";
  std::vector<char32_t> decoded;
  for (std::size_t pos = 0; pos < text.size();) decoded.push_back(next_code_point(text, pos));
  EXPECT_EQ(decoded,
            (std::vector<char32_t>{U'a', U'é', U'依', U'😀', kIllFormed, kIllFormed, kIllFormed}));
}

// Letter and numeric classes count, including Nl and No such as 'Ⅻ', '½' and '²'. Combining marks,
// punctuation, symbols, values above U+10FFFF and kIllFormed do not.
TEST(UnicodeAlphanumeric, AlphabeticOrNumeric) {
  for (char32_t c :
       {U'a', U'Z', U'0', U'9', U'é', U'あ', U'ア', U'漢', U'٣', U'Ⅻ', U'½', U'²', U'ㅎ', U'ß'}) {
    EXPECT_TRUE(is_unicode_alphanumeric(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'-', U'_', U' ', U'.', U'/', U'\u3000', U'・', U'😀', U'\u0301', U'、',
                     char32_t{0x110000}, kIllFormed}) {
    EXPECT_FALSE(is_unicode_alphanumeric(c)) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace tovu
