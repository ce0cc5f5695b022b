#pragma once
// The tray icon as a StatusNotifierItem on the session bus, with its menu over dbusmenu: the
// form that trays on Wayland and on most current X11 desktops host.
#include <gtk/gtk.h>

#include <memory>
#include <span>
#include <string>

#include "shell/dbus_menu.h"
#include "shell/gobject_ptr.h"
#include "shell/tray_form.h"
#include "store/result.h"

namespace tovu {

class StatusNotifierItem {
 public:
  // Exports the item and its menu on `bus` and registers it with every watcher that comes.
  static Result<std::unique_ptr<StatusNotifierItem>> build(GDBusConnection* bus, GdkPixbuf* image,
                                                           const std::string& icon_name,
                                                           std::span<const TrayMenuEntry> menu,
                                                           TrayFormEvents events);
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;
  ~StatusNotifierItem();

  // A watcher is on the bus and has not turned the item down.
  bool hosted() const { return watcher_present_ && !refused_ && !name_lost_; }

 private:
  StatusNotifierItem(GDBusConnection* bus, GdkPixbuf* image, const std::string& icon_name,
                     TrayFormEvents events);
  void register_with_watcher();
  void set_watcher_present(bool present);
  void set_refused();
  GVariant* property(std::string_view name) const;

  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                             gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError** error, gpointer self);

  GObjectPtr<GDBusConnection> bus_;
  TrayFormEvents events_;
  std::string icon_name_;
  GVariantPtr pixmaps_;
  std::string bus_name_;
  std::unique_ptr<DbusMenu> menu_;
  GObjectPtr<GCancellable> pending_;  // the registration under way
  guint object_id_ = 0;
  guint name_id_ = 0;
  guint watch_id_ = 0;
  bool name_owned_ = false;
  bool watcher_present_ = false;
  bool name_lost_ = false;
  bool refused_ = false;
};

}  // namespace tovu
