#pragma once
// The built-in configuration: identity, the one window, the page's origin, the default window
// icon. Built once at start-up; read-only afterwards.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/result.h"

namespace tovu {

// Four bytes a pixel: red, green, blue, alpha.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string page;  // relative to the page origin
  int width = 0;     // logical pixels of the area that shows the page
  int height = 0;
  bool visible = true;
  bool focused = true;
  bool resizable = true;
  bool zoom_hotkeys = false;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig main_window;
  // The origin the page is served from; the same at every start so local storage survives.
  std::string page_scheme;
  std::string page_host;
  std::optional<RgbaImage> default_window_icon;
  // Arguments the launch-at-login entry starts the program with.
  std::vector<std::string> launch_args;

  std::string page_origin() const;  // "scheme://host"
  std::string page_url() const;     // origin + "/" + page
};

Result<AppConfig> build_app_config();

// A uniform, fully opaque square of the application colour #3B6FD8.
RgbaImage application_icon(int size);

}  // namespace tovu
