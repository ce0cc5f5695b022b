// The built-in access list: manifests, default sets and the grant table derived from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "access/facility_commands.h"
#include "access/page_access_list.h"
#include "access/permission_manifests.h"

namespace tovu {
namespace {

// Per facility, the commands its manifest holds and how many it grants by default.
struct FacilityCount {
  const char* facility;
  size_t held;
  size_t granted;
};

// Same order as shell_permission_manifests; the granted column sums to 112:
// 8+4+5+22+8+1+12+4+28+3+17+0.
constexpr FacilityCount kCounts[] = {
    {"app", 16, 8},     {"event", 4, 4},    {"image", 5, 5},          {"menu", 22, 22},
    {"path", 8, 8},     {"resource", 1, 1}, {"tray", 12, 12},         {"webview", 18, 4},
    {"window", 79, 28}, {"dialog", 3, 3},   {"notification", 17, 17}, {"launch_at_login", 3, 0},
};

// The text before the first dot, or the whole name when it has none.
std::string facility_of(const std::string& command) { return command.substr(0, command.find('.')); }

TEST(AccessList, EachFacilityHoldsAndGrantsTheListedNumberOfCommands) {
  const auto& manifests = shell_permission_manifests();
  // Sizes match first, so indexing kCounts by the manifest's position stays in range.
  ASSERT_EQ(manifests.size(), std::size(kCounts));
  // operator[] starts each count at zero, so launch_at_login, with no grants, compares as 0.
  std::map<std::string, size_t> granted_per_facility;
  for (const auto& [command, grants] : built_in_access_list().granted) {
    ++granted_per_facility[facility_of(command)];
  }
  for (size_t i = 0; i < manifests.size(); ++i) {
    SCOPED_TRACE(kCounts[i].facility);
    EXPECT_EQ(manifests[i].facility, kCounts[i].facility);
    // Twice the count, since each command has one allowing and one denying permission.
    EXPECT_EQ(manifests[i].permissions.size(), 2 * kCounts[i].held);
    EXPECT_EQ(manifests[i].default_set.size(), kCounts[i].granted);
    EXPECT_EQ(granted_per_facility[kCounts[i].facility], kCounts[i].granted);
  }
  // The total also catches a grant under a facility the per-facility loop never looks at.
  EXPECT_EQ(built_in_access_list().granted.size(), 112u);
}

TEST(AccessList, EveryCommandHasOneAllowingAndOneDenyingPermission) {
  // Declared outside the loop, so ids must be unique across all manifests, not just within one.
  std::set<std::string> ids;
  for (const PermissionManifest& manifest : shell_permission_manifests()) {
    SCOPED_TRACE(manifest.facility);
    std::map<std::string, std::pair<int, int>> per_command;  // allow, deny
    for (const Permission& permission : manifest.permissions) {
      EXPECT_TRUE(ids.insert(permission.id).second) << "duplicate id " << permission.id;
      EXPECT_EQ(facility_of(permission.command), manifest.facility) << permission.command;
      auto& [allows, denies] = per_command[permission.command];
      ++(permission.allow ? allows : denies);
    }
    for (const auto& [command, tally] : per_command) {
      // Exactly one of each per command; two allows, or a deny alone, fails.
      EXPECT_EQ(tally, std::make_pair(1, 1)) << command;
    }
    // Each default id must resolve to an allowing permission of this same facility.
    for (const std::string& id : manifest.default_set) {
      const Permission* permission = find_permission(id);
      ASSERT_NE(permission, nullptr) << id;
      EXPECT_TRUE(permission->allow) << id;
      EXPECT_EQ(facility_of(permission->command), manifest.facility) << id;
    }
  }
}

TEST(AccessList, CoreDefaultSetIsTheUnionOfTheNineCoreFacilities) {
  std::vector<std::string> expected;
  size_t core_facilities = 0;
  for (const PermissionManifest& manifest : shell_permission_manifests()) {
    if (!manifest.core) continue;
    ++core_facilities;
    expected.insert(expected.end(), manifest.default_set.begin(), manifest.default_set.end());
  }
  EXPECT_EQ(core_facilities, 9u);
  EXPECT_EQ(core_default_set(), expected);
  // So the three facilities outside the core grant 20 of the 112 by default.
  EXPECT_EQ(core_default_set().size(), 92u);
}

TEST(AccessList, EveryGrantIsTheMainWindowForTheLocalPageOnly) {
  const PageAccessList& list = built_in_access_list();
  for (const auto& [command, grants] : list.granted) {
    SCOPED_TRACE(command);
    // One grant per command, limited to window main, with no web view pattern and local pages
    // only.
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webview_patterns.empty());
    EXPECT_EQ(grants[0].context, PageOrigin::kLocal);
  }
  // Nothing denied and own commands unbound; the access check tests set both on copies of this
  // list.
  EXPECT_TRUE(list.denied.empty());
  EXPECT_FALSE(list.binds_own_commands);
}

TEST(AccessList, GrantsExactlyTheDefaultSets) {
  const PageAccessList& list = built_in_access_list();
  for (const FacilityCommands& facility : shell_facilities()) {
    // Each default command has a grant under its full name, and each withheld one has none.
    for (const std::string_view command : facility.by_default) {
      EXPECT_TRUE(list.granted.contains(facility_command_name(facility.facility, command)))
          << facility.facility << "." << command;
    }
    for (const std::string_view command : facility.withheld) {
      EXPECT_FALSE(list.granted.contains(facility_command_name(facility.facility, command)))
          << facility.facility << "." << command;
    }
  }
}

}  // namespace
}  // namespace tovu
