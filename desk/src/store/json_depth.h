#pragma once
// How deep JSON may nest before it is refused. Copying, comparing or writing a parsed value
// recurses once per level, so a value nested beyond this is turned away before any of that.
#include "store/json_forms.h"

namespace tovu {

// Nested arrays and objects, the outermost included: this many are refused.
inline constexpr int kJsonDepthLimit = 128;
inline constexpr char kRecursionLimitText[] = "recursion limit exceeded";

// Whether `value` nests kJsonDepthLimit or more arrays and objects. Walks without recursion.
bool exceeds_depth_limit(const Json& value);

}  // namespace tovu
