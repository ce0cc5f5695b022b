#pragma once
// A root's members.json: lenient reader, fixed pretty writer.
#include <string>
#include <vector>

#include "store/json_forms.h"
#include "store/records.h"
#include "store/result.h"

namespace tovu {

Result<Member> member_from_value(const Json& element);
std::string render_members(const std::vector<Member>& members);
Result<std::vector<Member>> read_members(const std::string& root);
Result<void> write_members(const std::string& root, const std::vector<Member>& members);

}  // namespace tovu
