#pragma once
// How the page's web process runs over a long stay in the tray: the memory it may keep, and
// timers that keep time while the window is put away.
#include <webkit2/webkit2.h>

#include <memory>

namespace tovu {

struct MemoryPressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const {
    webkit_memory_pressure_settings_free(settings);
  }
};
using MemoryPressureSettingsPtr =
    std::unique_ptr<WebKitMemoryPressureSettings, MemoryPressureSettingsFree>;

// The limit for the web processes of our context: what redraws of the page leave behind is given
// back well before the engine's own limit, a share of the machine's memory, is reached.
MemoryPressureSettingsPtr web_process_memory();

// The page decides itself when to poll; the engine would otherwise slow down the timers of a page
// that it counts as hidden.
void keep_timers_on_time(WebKitSettings* settings);

}  // namespace tovu
