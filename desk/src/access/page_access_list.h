#pragma once
// The page's access list: which facility commands the page may call, from which window and
// which kind of page. Built once on first use; nothing changes it afterwards.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tovu {

// kLocal: the page the shell serves itself from the embedded assets; anything else is remote.
enum class PageOrigin { kLocal, kRemote };

// One grant of a command. Labels are compared whole: the list's patterns hold no wildcards.
// Grants carry no scope values.
struct AccessGrant {
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  PageOrigin context = PageOrigin::kLocal;
};

// Facility command ("window.is_visible") -> its grants.
using GrantTable = std::map<std::string, std::vector<AccessGrant>, std::less<>>;

struct PageAccessList {
  GrantTable granted;
  GrantTable denied;
  // Off: the program's own commands pass for the local page without a look at the tables.
  bool binds_own_commands = false;
};

// The permission sets the page's capability names, each resolved through the manifests.
inline constexpr std::string_view kPagePermissionSets[] = {"core:default", "dialog:default",
                                                           "notification:default"};
// The only window the grants name.
inline constexpr std::string_view kMainWindowLabel = "main";

const PageAccessList& built_in_access_list();

}  // namespace tovu
