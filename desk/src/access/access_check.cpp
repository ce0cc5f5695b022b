/*
 * Decides whether a page's call may go on to the dispatcher. A call from the local page that names
 * one of the program's own commands passes at once, unless the list sets binds_own_commands. Any
 * other call is refused when the denied table holds an entry for that name with the call's origin.
 * Otherwise it passes only when the granted table holds an entry that matches both the origin and
 * the window or web view label.
 */
#include "access/access_check.h"

#include <algorithm>
#include <vector>

#include "commands/dispatcher.h"

namespace tovu {
namespace {

// Exact string match against the dispatcher's kCommandNames; is_offered_by_shell answers with this
// alone.
bool is_program_command(std::string_view command) {
  return std::any_of(std::begin(kCommandNames), std::end(kCommandNames),
                     [&](const char* name) { return command == name; });
}

// Facility commands are named "<facility>.<command>"; every other name is one of the program's
// own, which the dispatcher answers or reports as not found.
bool is_own_command_name(std::string_view command) {
  // Only the dot decides: "window.title" is a facility name, while "create_task", an unknown "foo"
  // and an empty name all count as own.
  return command.find('.') == std::string_view::npos;
}

// Labels are compared whole, so a pattern matches only a label equal to it.
bool names_label(const std::vector<std::string>& patterns, std::string_view label) {
  return std::find(patterns.begin(), patterns.end(), label) != patterns.end();
}

bool grant_matches(const AccessGrant& grant, const CallSource& source) {
  if (grant.context != source.origin) return false;
  return names_label(grant.window_patterns, source.window_label) ||
         names_label(grant.webview_patterns, source.webview_label);
}

// Unlike granted, a denial looks only at the origin and never at the labels, so one entry refuses
// the command to every window and web view of that origin.
bool denied(const GrantTable& table, const CallSource& source, std::string_view command) {
  const auto entry = table.find(command);
  if (entry == table.end()) return false;
  return std::any_of(entry->second.begin(), entry->second.end(),
                     [&](const AccessGrant& grant) { return grant.context == source.origin; });
}

bool granted(const GrantTable& table, const CallSource& source, std::string_view command) {
  const auto entry = table.find(command);
  if (entry == table.end()) return false;
  return std::any_of(entry->second.begin(), entry->second.end(),
                     [&](const AccessGrant& grant) { return grant_matches(grant, source); });
}

AccessDecision refuse(std::string_view command) {
  return AccessDecision{false, not_allowed_by_acl_text(command)};
}

}  // namespace

AccessDecision check_call(const PageAccessList& list, const CallSource& source,
                          std::string_view command) {
  if (source.origin == PageOrigin::kLocal && !list.binds_own_commands &&
      is_own_command_name(command)) {
    return AccessDecision{true, {}};
  }
  // Denials come before grants, so a name present in both tables is refused.
  if (denied(list.denied, source, command)) return refuse(command);
  if (!granted(list.granted, source, command)) return refuse(command);
  return AccessDecision{true, {}};
}

AccessDecision check_call(const CallSource& source, std::string_view command) {
  return check_call(built_in_access_list(), source, command);
}

bool is_offered_by_shell(std::string_view command) { return is_program_command(command); }

std::string not_allowed_by_acl_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command);
  text += " not allowed by ACL";
  return text;
}

}  // namespace tovu
