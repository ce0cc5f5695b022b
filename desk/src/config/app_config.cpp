#include "config/app_config.h"

namespace tovu {

std::string AppConfig::page_origin() const { return page_scheme + "://" + page_host; }

std::string AppConfig::page_url() const { return page_origin() + "/" + main_window.page; }

// Repeats one RGBA colour for size × size pixels: a size of 32 gives 1024 pixels, which is 4096
// bytes. A size of 0 gives an empty image.
RgbaImage application_icon(int size) {
  RgbaImage image{size, size, {}};
  image.pixels.reserve(static_cast<std::size_t>(size) * size * 4);
  for (int i = 0; i < size * size; ++i) {
    image.pixels.insert(image.pixels.end(), {0x3B, 0x6F, 0xD8, 0xFF});
  }
  return image;
}

// As written this never fails; the window title reuses the product name.
Result<AppConfig> build_app_config() {
  AppConfig config;
  config.product_name = "トヴデスク";
  config.version = "0.1.0";
  config.identifier = "com.velmora.tovu-desk";
  config.main_window = WindowConfig{.label = "main",
                                    .title = config.product_name,
                                    .page = "index.html",
                                    .width = 320,
                                    .height = 480,
                                    .visible = true,
                                    .focused = true,
                                    .resizable = true,
                                    .zoom_hotkeys = false};
  config.page_scheme = "tovu";
  config.page_host = "localhost";
  config.default_window_icon = application_icon(32);
  config.launch_args = {"--minimized"};
  return config;
}

}  // namespace tovu
