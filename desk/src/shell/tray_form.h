#pragma once
// What the tray hands each of its desktop forms (the D-Bus item, the XEmbed icon), and what a
// form tells the tray back.
#include <glib-object.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tovu {

struct TrayMenuEntry {
  std::string_view id;
  const char* label;
};

struct TrayFormEvents {
  std::function<void(std::string_view id, guint32 event_time)> menu_chosen;
  // The icon's left click; `startup_id` is the token a tray handed over for it, or empty.
  std::function<void(guint32 event_time, const std::string& startup_id)> activated;
  std::function<void()> hosting_changed;               // the tray asks the forms again
};

// Each menu item carries its entry, so that one handler serves them all.
inline void set_menu_entry(gpointer item, const TrayMenuEntry& entry) {
  g_object_set_data(G_OBJECT(item), "tovu-menu-entry", const_cast<TrayMenuEntry*>(&entry));
}
inline const TrayMenuEntry& menu_entry_of(gpointer item) {
  return *static_cast<const TrayMenuEntry*>(g_object_get_data(G_OBJECT(item), "tovu-menu-entry"));
}

}  // namespace tovu
