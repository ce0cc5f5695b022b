#pragma once
// Unicode properties the store needs (White_Space trimming, the slug's alphanumerics).
#include <string>
#include <string_view>

namespace tovu {

// Removes Unicode White_Space from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);
// Alphabetic, or general category Nd, Nl or No.
bool is_unicode_alphanumeric(char32_t c);

}  // namespace tovu
