// The check of one call: the program's own commands, granted and refused facility commands,
// other windows and remote pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/access_check.h"
#include "access/permission_manifests.h"
#include "commands/dispatcher.h"

namespace tovu {
namespace {

// A CallSource reads as origin, window label, then web view label, as the cases below use it.
const CallSource kLocalMain{PageOrigin::kLocal, "main", "main"};
const CallSource kLocalOther{PageOrigin::kLocal, "settings", "settings"};
const CallSource kRemoteMain{PageOrigin::kRemote, "main", "main"};

// `what` only labels the trace; the decision is all that is checked.
struct Case {
  const char* what;
  CallSource source;
  std::string command;
  bool allowed;
};

std::vector<Case> cases() {
  std::vector<Case> list;
  // Every own command passes from any local window and fails from a remote page.
  for (const char* own : kCommandNames) {
    list.push_back({"own command from main", kLocalMain, own, true});
    list.push_back({"own command from another window", kLocalOther, own, true});
    list.push_back({"own command from a remote page", kRemoteMain, own, false});
  }
  // Granted facility commands pass only for a local page in the window main; a web view labelled
  // main inside another window does not count.
  const std::vector<Case> facility = {
      {"launch at login", kLocalMain, "launch_at_login.enable", false},
      {"launch at login", kLocalMain, "launch_at_login.disable", false},
      {"launch at login", kLocalMain, "launch_at_login.is_enabled", false},
      {"window query", kLocalMain, "window.is_visible", true},
      {"window query", kLocalMain, "window.title", true},
      {"window query", kLocalMain, "window.inner_size", true},
      {"window query", kLocalMain, "window.is_maximized", true},
      {"window query", kLocalMain, "window.cursor_position", true},
      {"internal maximise toggle", kLocalMain, "window.internal_toggle_maximize", true},
      {"window change", kLocalMain, "window.hide", false},
      {"window change", kLocalMain, "window.close", false},
      {"window change", kLocalMain, "window.set_size", false},
      {"window change", kLocalMain, "window.set_title", false},
      {"ordinary maximise toggle", kLocalMain, "window.toggle_maximize", false},
      {"application query", kLocalMain, "app.version", true},
      {"application exit", kLocalMain, "app.exit", false},
      {"application hide", kLocalMain, "app.hide", false},
      {"web view query", kLocalMain, "webview.size", true},
      {"web view creation", kLocalMain, "webview.create", false},
      {"browsing data", kLocalMain, "webview.clear_browsing_data", false},
      {"dialog", kLocalMain, "dialog.open", true},
      {"notification", kLocalMain, "notification.notify", true},
      {"menu", kLocalMain, "menu.popup", true},
      {"granted command, other window", kLocalOther, "window.is_visible", false},
      {"granted command, remote page", kRemoteMain, "window.is_visible", false},
      {"web view labelled main in another window",
       {PageOrigin::kLocal, "settings", "main"},
       "window.is_visible",
       false},
      {"unknown facility command", kLocalMain, "window.fly_away", false},
      {"unknown facility", kLocalMain, "clipboard.read_text", false},
      // Not facility commands: they pass, and the dispatcher answers that nothing has that name.
      {"own command in another case", kLocalMain, "List_Tasks", true},
      {"own command with a trailing blank", kLocalMain, "list_tasks ", true},
      {"empty name", kLocalMain, "", true},
      {"unknown name from a remote page", kRemoteMain, "List_Tasks", false},
  };
  list.insert(list.end(), facility.begin(), facility.end());
  return list;
}

TEST(AccessCheck, DecidesEachCallAsTheListSays) {
  for (const Case& c : cases()) {
    // Naming the case in the trace makes a failure in this single loop point to its row.
    SCOPED_TRACE(std::string(c.what) + ": \"" + c.command + "\" from window " +
                 std::string(c.source.window_label));
    const AccessDecision decision = check_call(c.source, c.command);
    EXPECT_EQ(decision.allowed, c.allowed);
    // A refusal always carries this text built from the command; an allowed call carries an empty
    // one.
    EXPECT_EQ(decision.refusal, c.allowed ? "" : "Command " + c.command + " not allowed by ACL");
  }
}

TEST(AccessCheck, OtherWindowsAndRemotePagesAreRefusedEveryFacilityCommand) {
  // A remote page outside main, besides the two non-main sources among the constants.
  const CallSource remote_elsewhere{PageOrigin::kRemote, "settings", "settings"};
  for (const PermissionManifest& manifest : shell_permission_manifests()) {
    for (const Permission& permission : manifest.permissions) {
      // Every permission of every manifest is tried, allowing and denying alike, from three
      // sources none of which is a local page in main.
      for (const CallSource& source : {kLocalOther, kRemoteMain, remote_elsewhere}) {
        EXPECT_FALSE(check_call(source, permission.command).allowed)
            << permission.command << " from " << source.window_label;
      }
    }
  }
}

TEST(AccessCheck, TheShellOffersOnlyTheProgramsOwnCommands) {
  for (const char* own : kCommandNames) EXPECT_TRUE(is_offered_by_shell(own)) << own;
  // Each granted facility command passes from the local main page yet is not offered by the shell,
  // so the two sets share no name.
  for (const auto& [command, grants] : built_in_access_list().granted) {
    EXPECT_TRUE(check_call(kLocalMain, command).allowed) << command;
    EXPECT_FALSE(is_offered_by_shell(command)) << command;
  }
}

// The built-in list has no denied entries and leaves the own commands out; the check must still
// honour both for any list it is given.
TEST(AccessCheck, DeniedEntriesWinOverGrantsForTheirOrigin) {
  PageAccessList list = built_in_access_list();
  // The deny entry has no window or web view pattern, only the local origin, and it still
  // overrides the grant to main.
  list.denied["window.is_visible"] = {AccessGrant{{}, {}, PageOrigin::kLocal}};
  list.denied["window.title"] = {AccessGrant{{}, {}, PageOrigin::kRemote}};
  EXPECT_EQ(check_call(list, kLocalMain, "window.is_visible").refusal,
            "Command window.is_visible not allowed by ACL");
  // A deny for the remote origin leaves the local call to window.title granted.
  EXPECT_TRUE(check_call(list, kLocalMain, "window.title").allowed);
}

TEST(AccessCheck, BoundOwnCommandsNeedAGrant) {
  PageAccessList list = built_in_access_list();
  // Once own commands are bound, list_tasks, which has no grant here, is refused like a facility
  // command.
  list.binds_own_commands = true;
  list.granted["notify"] = {AccessGrant{{"main"}, {}, PageOrigin::kLocal}};
  EXPECT_FALSE(check_call(list, kLocalMain, "list_tasks").allowed);
  EXPECT_TRUE(check_call(list, kLocalMain, "notify").allowed);
  // The grant names window main, so the settings window is refused notify.
  EXPECT_FALSE(check_call(list, kLocalOther, "notify").allowed);
}

TEST(AccessCheck, AWebViewPatternAdmitsCallsFromThatWebView) {
  // An empty list, so only the single grant below can admit anything.
  PageAccessList list;
  list.granted["event.emit"] = {AccessGrant{{}, {"panel"}, PageOrigin::kLocal}};
  EXPECT_TRUE(check_call(list, {PageOrigin::kLocal, "settings", "panel"}, "event.emit").allowed);
  // The pattern is matched against the web view label: window panel with web view main is refused.
  EXPECT_FALSE(check_call(list, {PageOrigin::kLocal, "panel", "main"}, "event.emit").allowed);
  // The right web view label from a remote page is still refused, since the grant is for the local
  // origin.
  EXPECT_FALSE(check_call(list, {PageOrigin::kRemote, "x", "panel"}, "event.emit").allowed);
}

TEST(AccessCheck, ACallSourceLeftUnsetCountsAsRemote) {
  // A default CallSource is refused even an own command, as a remote page is.
  EXPECT_FALSE(check_call(CallSource{}, "list_tasks").allowed);
}

}  // namespace
}  // namespace tovu
