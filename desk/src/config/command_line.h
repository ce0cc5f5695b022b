#pragma once
// The one option the program looks at.
#include <string>
#include <vector>

namespace tovu {

// True when an argument, the program path included, is exactly "--minimized" (byte for byte).
bool started_minimized(const std::vector<std::string>& args);

}  // namespace tovu
