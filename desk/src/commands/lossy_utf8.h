#pragma once
// Text from bytes that should be UTF-8 but need not be (a Linux path is any bytes).
#include <string>
#include <string_view>

namespace tovu {

// Every maximal ill-formed subsequence becomes one U+FFFD; valid UTF-8 is copied unchanged.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tovu
