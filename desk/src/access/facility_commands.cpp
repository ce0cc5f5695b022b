/*
 * Holds constant tables of commands for twelve facilities, one entry each. Every entry has a name,
 * a flag, the commands granted by default and the commands withheld, where an empty list stands
 * for none. Nine entries have the flag set, and dialog, notification and launch_at_login have it
 * clear. shell_facilities hands the table out as a read-only span. facility_command_name builds
 * the dotted "<facility>.<command>" form, which the access check treats as a facility command
 * because of its dot.
 */
#include "access/facility_commands.h"

#include <array>

namespace tovu {
namespace {

using Names = std::string_view;

// clang-format off
// The page may ask about the application, never hide it, end it or change its look.
constexpr Names kAppDefault[] = {
    "name", "identifier", "version", "bundle_type", "shell_version", "supports_multiple_windows",
    "register_listener", "remove_listener"};
// The same bare name may appear under several facilities, such as set_theme here and under window,
// since each is qualified by its facility when joined into a full name.
constexpr Names kAppWithheld[] = {
    "hide", "show", "default_window_icon", "exit", "list_data_stores", "remove_data_store",
    "set_theme", "set_dock_visibility"};

// Events may be sent and listened to; event has no withheld list.
constexpr Names kEventDefault[] = {
    "emit", "emit_to", "listen", "unlisten"};

constexpr Names kImageDefault[] = {
    "new", "from_bytes", "from_path", "rgba", "size"};

// Every menu command is granted, including setting a menu as the application's or a window's menu;
// menu has no withheld list.
constexpr Names kMenuDefault[] = {
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
    "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
    "set_enabled", "set_accelerator", "set_as_windows_menu", "set_as_help_menu", "is_checked",
    "set_checked", "set_icon"};

constexpr Names kPathDefault[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
    "is_absolute"};

// Resource grants a single command, close.
constexpr Names kResourceDefault[] = {
    "close"};

constexpr Names kTrayDefault[] = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
    "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click",
    "rect"};

// Web views may be listed and measured, not created, changed or cleared.
constexpr Names kWebviewDefault[] = {
    "list", "position", "size", "internal_toggle_devtools"};
// close, show and hide appear here and in window's withheld list as well; the prefix keeps them
// apart, as in webview.close and window.close.
constexpr Names kWebviewWithheld[] = {
    "create", "create_window", "close", "show", "hide", "set_position", "set_size",
    "set_auto_resize", "set_focus", "set_zoom", "set_background_color", "reparent", "print",
    "clear_browsing_data"};

// Every query of a window's state, and the shell's own maximise toggle (double click on a
// drag region); nothing that changes a window.
constexpr Names kWindowDefault[] = {
    "list", "title", "inner_size", "outer_size", "inner_position", "outer_position",
    "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
    "scale_factor", "theme", "is_visible", "is_focused", "is_maximized", "is_minimized",
    "is_fullscreen", "is_decorated", "is_resizable", "is_maximizable", "is_minimizable",
    "is_closable", "is_enabled", "is_focusable", "is_always_on_top", "is_always_on_bottom",
    "cursor_position", "internal_toggle_maximize"};
// Holds toggle_maximize while the default list holds internal_toggle_maximize. These are distinct
// names, so granting one grants nothing of the other; likewise is_enabled is granted and
// set_enabled withheld.
constexpr Names kWindowWithheld[] = {
    "create", "destroy", "close", "show", "hide", "set_size", "set_min_size", "set_max_size",
    "set_size_constraints", "set_size_increments", "set_position", "center", "set_title",
    "set_decorations", "set_shadow", "set_title_bar_style", "set_focus", "set_focusable",
    "request_user_attention", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
    "set_cursor_grab", "set_ignore_cursor_events", "set_effects", "set_progress_bar",
    "set_badge_count", "set_badge_label", "set_overlay_icon", "start_dragging",
    "start_resize_dragging", "set_fullscreen", "set_simple_fullscreen", "maximize", "unmaximize",
    "minimize", "unminimize", "toggle_maximize", "set_resizable", "set_maximizable",
    "set_minimizable", "set_closable", "set_enabled", "set_always_on_top", "set_always_on_bottom",
    "set_visible_on_all_workspaces", "set_content_protected", "set_skip_taskbar", "set_icon",
    "set_background_color", "set_theme"};

// Message boxes also take the ask and confirm forms.
constexpr Names kDialogDefault[] = {
    "message", "open", "save"};

// Notification has the flag clear, as do dialog and launch_at_login, unlike the nine entries
// before them.
constexpr Names kNotificationDefault[] = {
    "is_permission_granted", "request_permission", "check_permissions", "permission_state",
    "notify", "show", "batch", "pending", "cancel", "active", "remove_active", "create_channel",
    "delete_channel", "list_channels", "register_action_types", "register_listener",
    "remove_listener"};

// Nothing by default: the page cannot turn the program's launch at login off.
constexpr Names kLaunchAtLoginWithheld[] = {
    "enable", "disable", "is_enabled"};
// clang-format on

constexpr std::array<FacilityCommands, 12> kFacilities = {{
    {"app", true, kAppDefault, kAppWithheld},
    {"event", true, kEventDefault, {}},
    {"image", true, kImageDefault, {}},
    {"menu", true, kMenuDefault, {}},
    {"path", true, kPathDefault, {}},
    {"resource", true, kResourceDefault, {}},
    {"tray", true, kTrayDefault, {}},
    {"webview", true, kWebviewDefault, kWebviewWithheld},
    {"window", true, kWindowDefault, kWindowWithheld},
    {"dialog", false, kDialogDefault, {}},
    {"notification", false, kNotificationDefault, {}},
    {"launch_at_login", false, {}, kLaunchAtLoginWithheld},
}};

}  // namespace

// The span views a namespace-scope constexpr array, so it stays valid for the whole program, and
// it keeps the table's order, app first.
std::span<const FacilityCommands> shell_facilities() { return kFacilities; }

// Reserves the exact length first: window and title give window.title, 6 + 1 + 5 = 12 characters.
// Neither part is checked, so an empty facility yields a name that starts with the dot, which
// still counts as a facility name.
std::string facility_command_name(std::string_view facility, std::string_view command) {
  std::string name;
  name.reserve(facility.size() + 1 + command.size());
  name.append(facility);
  name += '.';
  name.append(command);
  return name;
}

}  // namespace tovu
