#pragma once
// Unicode properties the store needs (White_Space trimming, the slug's alphanumerics).
#include <cstddef>
#include <string>
#include <string_view>

namespace tovu {

// What next_code_point answers for a byte that starts no well-formed UTF-8 sequence.
inline constexpr char32_t kIllFormed = 0xFFFFFFFF;

// Decodes the character at `pos` and moves `pos` past it; an ill-formed byte gives kIllFormed
// and moves one byte on. `pos` must be inside `text`.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Removes Unicode White_Space from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);
// Alphabetic, or general category Nd, Nl or No.
bool is_unicode_alphanumeric(char32_t c);

}  // namespace tovu
