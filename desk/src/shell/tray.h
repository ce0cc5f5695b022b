#pragma once
// The tray icon and its menu "表示" / "終了".
#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "config/app_config.h"
#include "shell/gobject_ptr.h"
#include "store/result.h"

namespace tovu {

struct TrayHandlers {
  std::function<void(guint32 event_time)> show_main_window;
  std::function<void()> quit;
};

class Tray {
 public:
  // Builds the menu items, the menu and the icon (the default window icon, no tooltip).
  static Result<std::unique_ptr<Tray>> build(const AppConfig& config, TrayHandlers handlers);
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

  void handle_tray_menu(std::string_view id, guint32 event_time);

 private:
  explicit Tray(TrayHandlers handlers) : handlers_(std::move(handlers)) {}
  static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_popup_menu(GtkStatusIcon* icon, guint button, guint32 time, gpointer self);

  TrayHandlers handlers_;
  GtkWidget* menu_ = nullptr;  // a floating reference we sink and own
  GObjectPtr<GtkStatusIcon> icon_;
};

}  // namespace tovu
