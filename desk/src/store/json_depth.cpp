/*
 * Walks the value with an explicit stack of (node, depth) pairs, the root at depth 1. Scalars are
 * skipped, and the first array or object at depth 128 or more answers true.
 */
#include "store/json_depth.h"

#include <utility>
#include <vector>

namespace tovu {

bool exceeds_depth_limit(const Json& value) {
  std::vector<std::pair<const Json*, int>> waiting{{&value, 1}};
  while (!waiting.empty()) {
    const auto [json, depth] = waiting.back();
    waiting.pop_back();
    if (!json->is_structured()) continue;
    if (depth >= kJsonDepthLimit) return true;
    for (const Json& child : *json) waiting.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace tovu
