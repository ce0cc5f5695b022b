#pragma once
// The tray icon as an XEmbed icon (X11 only), for trays that take no D-Bus item.
#include <gtk/gtk.h>

#include <memory>
#include <span>

#include "shell/gobject_ptr.h"
#include "shell/tray_form.h"
#include "store/result.h"

namespace tovu {

class XEmbedTray {
 public:
  // Builds the menu, and the icon when it is to be shown now.
  static Result<std::unique_ptr<XEmbedTray>> build(GdkPixbuf* image,
                                                   std::span<const TrayMenuEntry> menu,
                                                   TrayFormEvents events, bool shown);
  XEmbedTray(const XEmbedTray&) = delete;
  XEmbedTray& operator=(const XEmbedTray&) = delete;
  ~XEmbedTray();

  // Not made yet, hidden, docked in a tray, not docked by the tray that claims the screen, or
  // shown with no tray to take it.
  enum class State { kNone, kHidden, kEmbedded, kClaimed, kAlone };

  void set_shown(bool shown);
  State state() const;
  // Only a docked icon shows: a tray that claims the screen may be hung or refuse the icon, and
  // its docking, whenever it comes, asks the tray again.
  static bool hosted(State state) { return state == State::kEmbedded; }

 private:
  explicit XEmbedTray(TrayFormEvents events) : events_(std::move(events)) {}
  static void on_hosting_changed(XEmbedTray* self);
  static gboolean on_button_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer self);
  static void on_popup_menu(GtkStatusIcon* icon, guint button, guint32 time, gpointer self);
  bool make_icon();
  void open_menu(guint button, guint32 time);

  TrayFormEvents events_;
  GtkWidget* menu_ = nullptr;  // a floating reference we sink and own
  GObjectPtr<GdkPixbuf> image_;
  GObjectPtr<GtkStatusIcon> icon_;  // made when first shown
};

}  // namespace tovu
