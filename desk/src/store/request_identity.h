#pragma once
// When two request files hold one request.
#include <string_view>

namespace tovu {

// Byte for byte the same text, or both request files with the same non-empty `created`.
bool same_request(std::string_view a, std::string_view b);

}  // namespace tovu
