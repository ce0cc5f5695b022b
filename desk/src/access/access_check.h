#pragma once
// The check every call from a page passes before it reaches the dispatcher.
//
// The bridge, for every call, before anything else:
//   const AccessDecision decision = check_call(source, name);
//   if (!decision.allowed)                reject with decision.refusal
//   else if (!is_offered_by_shell(name))  reject with not_found_text(name), as for an unknown name
//   else                                  dispatch_command(name, ...)
// The program's eight commands from our own page pass without a look at the list; a facility
// command passes only as the list grants it, and then still finds nothing to answer it, since
// this shell offers none; a remote page is refused everything, the eight included.
#include <string>
#include <string_view>

#include "access/page_access_list.h"

namespace tovu {

// Where a call comes from, as the bridge sees it; the views need only outlive the check.
struct CallSource {
  // kLocal only for the page served from the embedded assets under our own scheme.
  PageOrigin origin = PageOrigin::kRemote;
  std::string_view window_label;   // the window hosting the page
  std::string_view webview_label;  // the web view that made the call
};

struct AccessDecision {
  bool allowed = false;
  std::string refusal;  // set when refused: "Command <name> not allowed by ACL"
};

// `command` is the name as invoked: a facility command "<facility>.<command>", or any other name,
// which counts as one of the program's own (unknown ones are then not found by the dispatcher).
// Checked against the built-in access list.
AccessDecision check_call(const CallSource& source, std::string_view command);

// The same check against another list.
AccessDecision check_call(const PageAccessList& list, const CallSource& source,
                          std::string_view command);

// Whether this shell answers `command` at all: only the program's eight commands.
bool is_offered_by_shell(std::string_view command);

std::string not_allowed_by_acl_text(std::string_view command);

}  // namespace tovu
