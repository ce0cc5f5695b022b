/*
 * Equal texts match at once; otherwise only a parsed, non-empty created on the first is compared
 * with the second's.
 */
#include "store/request_identity.h"

#include "store/task_file.h"

namespace tovu {

bool same_request(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const auto first = parse_task(a, "");
  if (!first || first->created.empty()) return false;
  const auto second = parse_task(b, "");
  return second && second->created == first->created;
}

}  // namespace tovu
