#include "access/page_access_list.h"

#include <cstdlib>

#include "access/permission_manifests.h"

namespace tovu {
namespace {

// The allowing permissions a set id stands for. An id no manifest knows is a fault in the
// built-in data, so it stops the program rather than silently granting less.
const std::vector<std::string>& resolve_set(std::string_view set_id) {
  if (set_id == kCoreDefaultSetId) return core_default_set();
  for (const PermissionManifest& manifest : shell_permission_manifests()) {
    if (manifest.default_set_id == set_id) return manifest.default_set;
  }
  std::abort();
}

AccessGrant page_grant() {
  return AccessGrant{{std::string(kMainWindowLabel)}, {}, PageOrigin::kLocal};
}

PageAccessList build_access_list() {
  PageAccessList list;
  for (const std::string_view set_id : kPagePermissionSets) {
    for (const std::string& permission_id : resolve_set(set_id)) {
      const Permission* permission = find_permission(permission_id);
      if (permission == nullptr || !permission->allow) std::abort();
      list.granted[permission->command] = {page_grant()};
    }
  }
  return list;
}

}  // namespace

const PageAccessList& built_in_access_list() {
  static const PageAccessList list = build_access_list();
  return list;
}

}  // namespace tovu
