#include "shell/display_problem.h"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace tovu {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::string> split_backends(const std::string& list) {
  std::vector<std::string> backends;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    std::string backend = list.substr(start, comma - start);
    if (!backend.empty()) backends.push_back(std::move(backend));
    if (comma == std::string::npos) return backends;
    start = comma + 1;
  }
}

void add_once(std::vector<std::string>& tried, std::string display) {
  for (const auto& known : tried) {
    if (known == display) return;
  }
  tried.push_back(std::move(display));
}

}  // namespace

std::string display_problem() {
  const std::string wayland = environment("WAYLAND_DISPLAY");
  const std::string x11 = environment("DISPLAY");
  const std::string backend_list = environment("GDK_BACKEND");
  auto backends = split_backends(backend_list);
  if (backends.empty()) backends.push_back("*");

  std::vector<std::string> tried;
  for (const std::string& backend : backends) {
    const bool any = backend == "*";
    // Asked for by name, Wayland falls back to its default socket; among any backends it is
    // tried there too, but a user without WAYLAND_DISPLAY is not looking for it.
    if (backend == "wayland" || (any && !wayland.empty())) {
      add_once(tried, "Wayland display " + (wayland.empty() ? std::string("wayland-0") : wayland));
    }
    if ((backend == "x11" || any) && !x11.empty()) add_once(tried, "X11 display " + x11);
    if (!any && backend != "wayland" && backend != "x11") add_once(tried, backend + " display");
  }

  // Nothing named: X11 alone could be tried, and DISPLAY is empty.
  if (tried.empty()) {
    if (wayland.empty()) return "no display to open (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return "no display to open (GDK_BACKEND is " + backend_list + " and DISPLAY is not set)";
  }
  std::string text = "cannot open ";
  for (std::size_t i = 0; i < tried.size(); ++i) {
    if (i > 0) text += " or ";
    text += tried[i];
  }
  return text;
}

}  // namespace tovu
