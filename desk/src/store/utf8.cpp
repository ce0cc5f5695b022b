/*
 * Checks, decodes and writes UTF-8 one scalar value at a time. lead_rule is the one table both
 * readers follow: how many continuation bytes a lead byte takes, and the narrower range its first
 * continuation byte must fall in. is_valid_utf8 skips eight ASCII bytes at a time and otherwise
 * applies the same rules as decode_utf8. That lets utf8_lossy return valid text as it is and
 * rebuild any other text through decode_utf8 and append_utf8.
 */
#include "store/utf8.h"

#include <cstdint>
#include <cstring>

namespace tovu {

namespace {

// Only the first continuation byte's range depends on the lead; later ones are always 80 to BF.
struct LeadRule {
  int continuation_count;    // bytes after the lead, 0 for ASCII, -1 for a byte that cannot lead
  unsigned char second_low;  // the allowed range of the first continuation byte
  unsigned char second_high;
};

// Rejects overlong forms, surrogates and values past U+10FFFF through the second byte's range.
LeadRule lead_rule(unsigned char b) {
  if (b < 0x80) return {0, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {-1, 0, 0};
}

// memcpy lets p be unaligned, and the mask tests the top bit of every byte whatever the byte
// order; eight bytes must remain.
bool all_ascii(const char* p) {
  std::uint64_t block;
  std::memcpy(&block, p, sizeof block);
  return (block & 0x8080808080808080ULL) == 0;
}

}  // namespace

char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  const LeadRule rule = lead_rule(lead);
  if (rule.continuation_count == 0) return lead;
  if (rule.continuation_count < 0) return kReplacementCharacter;

  // Keeps the lead's payload bits, 0x1F, 0x0F or 0x07 for one, two or three continuation bytes; E2
  // 82 AC builds 0x2, 0x82, then 0x20AC.
  char32_t value = lead & (0x3F >> rule.continuation_count);
  for (int i = 0; i < rule.continuation_count; ++i) {
    if (pos >= text.size()) return kReplacementCharacter;
    const auto b = static_cast<unsigned char>(text[pos]);
    const unsigned char low = i == 0 ? rule.second_low : 0x80;
    const unsigned char high = i == 0 ? rule.second_high : 0xBF;
    // pos stays on the bad byte, so E0 80 gives U+FFFD after one byte and 80 is then read on its
    // own.
    if (b < low || b > high) return kReplacementCharacter;
    value = (value << 6) | (b & 0x3F);
    ++pos;
  }
  return value;
}

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t pos = 0;
  while (pos < size) {
    if (size - pos >= 8 && all_ascii(text.data() + pos)) {
      pos += 8;
      continue;
    }
    const unsigned char lead = bytes[pos];
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    const LeadRule rule = lead_rule(lead);
    // The lead needs continuation_count bytes after it, so size - pos must exceed that count.
    if (rule.continuation_count < 0 || size - pos <= std::size_t(rule.continuation_count)) {
      return false;
    }
    if (bytes[pos + 1] < rule.second_low || bytes[pos + 1] > rule.second_high) return false;
    for (int i = 2; i <= rule.continuation_count; ++i) {
      if ((bytes[pos + i] & 0xC0) != 0x80) return false;
    }
    pos += 1 + rule.continuation_count;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf8_lossy(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  // Each rejected sequence becomes three bytes, so the output may grow past the input.
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) append_utf8(out, decode_utf8(text, pos));
  return out;
}

}  // namespace tovu
