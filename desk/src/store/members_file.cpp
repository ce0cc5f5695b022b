#include "store/members_file.h"

#include "store/atomic_file.h"
#include "store/file_system.h"
#include "store/json_array_reader.h"
#include "store/root_layout.h"

namespace tovu {

Result<Member> member_from_value(const Json& element) {
  // Hand-made lists may name a member by a bare string.
  if (element.is_string()) return Member{element.get<std::string>(), "", ""};
  return member_from_json_value(element);
}

std::string render_members(const std::vector<Member>& members) {
  if (members.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& member = members[i];
    out += "  {\n";
    out += "    \"name\": " + json_quote(member.name) + ",\n";
    out += "    \"yomi\": " + json_quote(member.yomi) + ",\n";
    out += "    \"icon\": " + json_quote(member.icon) + "\n";
    out += i + 1 < members.size() ? "  },\n" : "  }\n";
  }
  out += "]";
  return out;
}

Result<std::vector<Member>> read_members(const std::string& root) {
  const std::string path = join_path(root, kMembersFile);
  if (!path_exists(path)) return std::vector<Member>{};
  auto text = read_text_file(path);
  if (!text) return std::move(text).take_error();
  auto array = read_json_array(*text);
  if (!array) return std::move(array).take_error();

  std::vector<Member> members;
  members.reserve(array->size());
  for (const Json& element : *array) {
    auto member = member_from_value(element);
    if (!member) return std::move(member).take_error();
    members.push_back(std::move(*member));
  }
  return members;
}

Result<void> write_members(const std::string& root, const std::vector<Member>& members) {
  if (auto made = create_folders(root); !made) return made;
  return write_file_atomic(root, std::string(kMembersFile), render_members(members));
}

}  // namespace tovu
