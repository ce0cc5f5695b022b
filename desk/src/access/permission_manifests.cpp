/*
 * Turns the shell's facility command lists into permission manifests, built on the first call of
 * shell_permission_manifests and kept for the rest of the program. Each facility yields one
 * manifest whose permissions come in allow/deny pairs per command, default commands first, then
 * withheld ones. The allow ids of the default commands form the facility's default set.
 * core_default_set is derived from the finished manifests, so its first call also builds them if
 * that has not happened yet. find_permission scans every manifest in turn for an id.
 */
#include "access/permission_manifests.h"

#include <algorithm>

#include "access/facility_commands.h"

namespace tovu {
namespace {

// Facility "window", allow true, command "is_visible" gives "window:allow:is_visible"; with allow
// false it gives "window:deny:is_visible".
std::string permission_id(std::string_view facility, bool allow, std::string_view command) {
  std::string id(facility);
  id += allow ? ":allow:" : ":deny:";
  id.append(command);
  return id;
}

void add_command(PermissionManifest& manifest, std::string_view command, bool by_default) {
  const std::string name = facility_command_name(manifest.facility, command);
  std::string allow_id = permission_id(manifest.facility, true, command);
  // The id is copied into the default set before the next line moves it into the permission, which
  // leaves allow_id unspecified.
  if (by_default) manifest.default_set.push_back(allow_id);
  manifest.permissions.push_back(Permission{std::move(allow_id), true, name});
  manifest.permissions.push_back(
      Permission{permission_id(manifest.facility, false, command), false, name});
}

PermissionManifest build_manifest(const FacilityCommands& facility) {
  PermissionManifest manifest;
  manifest.facility = std::string(facility.facility);
  manifest.core = facility.core;
  manifest.default_set_id = manifest.facility + ":default";
  for (const std::string_view command : facility.by_default) add_command(manifest, command, true);
  for (const std::string_view command : facility.withheld) add_command(manifest, command, false);
  return manifest;
}

std::vector<PermissionManifest> build_manifests() {
  std::vector<PermissionManifest> manifests;
  for (const FacilityCommands& facility : shell_facilities()) {
    manifests.push_back(build_manifest(facility));
  }
  return manifests;
}

std::vector<std::string> build_core_default_set() {
  std::vector<std::string> ids;
  for (const PermissionManifest& manifest : shell_permission_manifests()) {
    if (manifest.core)
      ids.insert(ids.end(), manifest.default_set.begin(), manifest.default_set.end());
  }
  return ids;
}

}  // namespace

const std::vector<PermissionManifest>& shell_permission_manifests() {
  static const std::vector<PermissionManifest> manifests = build_manifests();
  return manifests;
}

const std::vector<std::string>& core_default_set() {
  static const std::vector<std::string> ids = build_core_default_set();
  return ids;
}

// The pointer points into the static manifests, so it stays valid for the rest of the program; the
// first match in manifest order wins.
const Permission* find_permission(std::string_view id) {
  for (const PermissionManifest& manifest : shell_permission_manifests()) {
    const auto found = std::find_if(manifest.permissions.begin(), manifest.permissions.end(),
                                    [&](const Permission& p) { return p.id == id; });
    if (found != manifest.permissions.end()) return &*found;
  }
  return nullptr;
}

}  // namespace tovu
