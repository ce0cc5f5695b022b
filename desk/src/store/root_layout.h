#pragma once
// The names of a root's parts.
#include <string_view>

namespace tovu {

inline constexpr std::string_view kInboxFolder = "inbox";      // open requests
inline constexpr std::string_view kArchiveFolder = "archive";  // completed requests
inline constexpr std::string_view kMembersFile = "members.json";

}  // namespace tovu
