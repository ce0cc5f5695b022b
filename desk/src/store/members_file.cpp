#include "store/members_file.h"

#include <cerrno>

#include "store/atomic_file.h"
#include "store/io_error.h"
#include "store/json_array_reader.h"
#include "store/leftovers.h"
#include "store/root_files.h"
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
  // Without a root there is no file whose metadata can be read: an empty list.
  auto held = open_root(root);
  if (!held) return std::vector<Member>{};
  std::string text;
  auto read =
      read_file_if_present(*held, std::string(kMembersFile), text, nullptr, kMaxMembersFileBytes);
  if (!read) return std::move(read).take_error();
  if (!*read) return std::vector<Member>{};
  auto array = read_json_array(text);
  if (!array) return std::move(array).take_error();
  if (array->size() > kMaxMembers) return io_error(EFBIG);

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
  // Never more than a reader takes.
  if (members.size() > kMaxMembers) return io_error(EFBIG);
  const std::string text = render_members(members);
  if (auto size = check_file_size(text.size(), kMaxMembersFileBytes); !size) return size;
  auto held = make_root(root);
  if (!held) return std::move(held).take_error();
  // What writes of the list and of the request folders that died left in the root.
  if (auto names = list_folder(*held); names) remove_stale_temporaries(*held, *names);
  return write_file_atomic(*held, kMembersFile, text);
}

}  // namespace tovu
