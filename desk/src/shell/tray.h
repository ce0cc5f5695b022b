#pragma once
// The tray icon and its menu "表示" / "終了", in the form the desktop hosts: a StatusNotifierItem
// where a watcher on the session bus takes and lists it, else an XEmbed icon on X11, else none.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "store/result.h"

namespace tovu {

class StatusNotifierItem;
class XEmbedTray;

struct TrayHandlers {
  // `startup_id`: the desktop's token for the window to take the focus with, or empty.
  std::function<void(guint32 event_time, const std::string& startup_id)> show_main_window;
  std::function<void()> quit;
  // Whether a tray shows our icon now; called on every change after build.
  std::function<void(bool hosted)> hosted_changed;
};

class Tray {
 public:
  // Builds the menu and the icon (the default window icon, no tooltip) of every form the desktop
  // may host, and shows the one it hosts now.
  static Result<std::unique_ptr<Tray>> build(const AppConfig& config, TrayHandlers handlers);
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

  void handle_tray_menu(std::string_view id, guint32 event_time);

 private:
  explicit Tray(TrayHandlers handlers);
  void choose_form();
  bool item_away() const;  // no watcher takes the D-Bus item, or none shows it

  TrayHandlers handlers_;
  std::unique_ptr<StatusNotifierItem> item_;  // none without a session bus
  std::unique_ptr<XEmbedTray> xembed_;        // none on a display other than X11
  // Whether a tray shows our icon: the watcher lists the item, or a tray has docked the XEmbed
  // icon.
  bool hosted_ = false;
};

}  // namespace tovu
