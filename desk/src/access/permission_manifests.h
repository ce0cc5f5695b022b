#pragma once
// The permission manifests of the shell's facilities: for every command one allowing and one
// denying permission, and the facility's default set of allowing permissions.
#include <string>
#include <string_view>
#include <vector>

namespace tovu {

struct Permission {
  std::string id;  // "window:allow:is_visible", "window:deny:is_visible"
  bool allow = false;
  std::string command;  // "window.is_visible"
};

struct PermissionManifest {
  std::string facility;
  bool core = false;
  std::vector<Permission> permissions;
  std::string default_set_id;            // "window:default"
  std::vector<std::string> default_set;  // ids of allowing permissions
};

// Built on first use and never changed.
const std::vector<PermissionManifest>& shell_permission_manifests();

inline constexpr std::string_view kCoreDefaultSetId = "core:default";
// The core group has no permissions of its own: its default set is the union of the default
// sets of the core facilities, in facility order.
const std::vector<std::string>& core_default_set();

// The commands a permission id names, or nullptr when no manifest holds the id.
const Permission* find_permission(std::string_view id);

}  // namespace tovu
