#include "store/unicode_text.h"

#include <unicode/uchar.h>

#include "store/utf8.h"

namespace tovu {

namespace {

bool is_white_space(char32_t c) {
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The start of the character that ends at `end`, or `end - 1` when the bytes before it
// form no well-formed character ending exactly there.
std::size_t previous_start(std::string_view text, std::size_t end, char32_t& c) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) {
    --start;
  }
  std::size_t pos = start;
  c = next_code_point(text, pos);
  if (c == kIllFormed || pos != end) {
    c = kIllFormed;
    return end - 1;
  }
  return start;
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  const char32_t c = decode_utf8(text, pos);
  // Only the three bytes EF BF BD are a real U+FFFD; any other answer of U+FFFD was ill-formed.
  if (c == kReplacementCharacter && text.substr(start, pos - start) != "\xEF\xBF\xBD") {
    pos = start + 1;
    return kIllFormed;
  }
  return c;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    char32_t c;
    const std::size_t start = previous_start(text, end, c);
    if (start < begin || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_unicode_alphanumeric(char32_t c) {
  if (c > 0x10FFFF) return false;
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(code)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace tovu
