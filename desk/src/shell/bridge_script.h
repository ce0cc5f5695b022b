#pragma once
// The script that defines window.tovuBridge at every page load.
#include <string>

namespace tovu {

inline constexpr const char* kBridgeHandlerName = "tovuBridge";

std::string bridge_script();

}  // namespace tovu
