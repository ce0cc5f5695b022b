#pragma once
// UTF-8 decoding for the store: validation, lossy conversion of file names, scalar-value walking.
#include <cstddef>
#include <string>
#include <string_view>

namespace tovu {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// The scalar value at `pos`, advancing `pos` past it. A malformed sequence gives U+FFFD and
// advances past its longest valid-looking prefix (at least one byte).
char32_t decode_utf8(std::string_view text, std::size_t& pos);
bool is_valid_utf8(std::string_view text);
// Every malformed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);
void append_utf8(std::string& out, char32_t c);

}  // namespace tovu
