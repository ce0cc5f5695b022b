#pragma once
// The page, stored Brotli-compressed in the program at build time.
#include <string>

#include "store/result.h"

namespace tovu {

// The page as served: decompressed on every call.
Result<std::string> embedded_page();

}  // namespace tovu
