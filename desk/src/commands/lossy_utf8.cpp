#include "commands/lossy_utf8.h"

namespace tovu {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
  int length;                       // 0: never starts a sequence
  unsigned char second_low = 0x80;  // the second byte's range depends on the lead byte
  unsigned char second_high = 0xBF;
};

LeadByte lead_byte(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};  // no UTF-16 surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4};
  if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  return {0};
}

bool is_continuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      text.push_back(bytes[i++]);
      continue;
    }
    const LeadByte lead = lead_byte(b);
    // How many bytes, from i, form a valid prefix of the sequence the lead byte announces.
    std::size_t good = lead.length == 0 ? 0 : 1;
    if (good == 1 && i + 1 < bytes.size()) {
      const auto second = static_cast<unsigned char>(bytes[i + 1]);
      if (second >= lead.second_low && second <= lead.second_high) {
        good = 2;
        while (good < static_cast<std::size_t>(lead.length) && i + good < bytes.size() &&
               is_continuation(static_cast<unsigned char>(bytes[i + good]))) {
          ++good;
        }
      }
    }
    if (lead.length != 0 && good == static_cast<std::size_t>(lead.length)) {
      text.append(bytes.substr(i, good));
      i += good;
    } else {
      text.append(kReplacement);
      i += good == 0 ? 1 : good;
    }
  }
  return text;
}

}  // namespace tovu
