#pragma once
// Why the desktop could not be reached at start-up, naming the displays that were tried.
#include <string>

namespace tovu {

// Follows GDK_BACKEND (a list of backends, "*" for any; any when unset), DISPLAY and
// WAYLAND_DISPLAY as the toolkit does, for example "cannot open Wayland display wayland-9".
std::string display_problem();

}  // namespace tovu
