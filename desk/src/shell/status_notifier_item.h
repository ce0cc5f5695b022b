#pragma once
// The tray icon as a StatusNotifierItem on the session bus, with its menu over dbusmenu: the
// form that trays on Wayland and on most current X11 desktops host.
#include <gtk/gtk.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "shell/dbus_menu.h"
#include "shell/gobject_ptr.h"
#include "shell/tray_form.h"
#include "store/result.h"

namespace tovu {

class StatusNotifierItem {
 public:
  // Where the item stands with the watcher on the bus.
  enum class Standing {
    kAway,     // no watcher, or the watcher does not show the item: the tray takes another form
    kWaiting,  // registered, or about to be, with a watcher that does not list it yet
    kListed,   // the watcher lists the item: a tray shows it
  };

  // Exports the item and its menu on `bus` and registers it once with each watcher that comes.
  // `icon_name` is offered to trays only while the icon theme has that icon.
  static Result<std::unique_ptr<StatusNotifierItem>> build(GDBusConnection* bus, GdkPixbuf* image,
                                                           const std::string& icon_name,
                                                           std::span<const TrayMenuEntry> menu,
                                                           TrayFormEvents events);
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;
  ~StatusNotifierItem();

  Standing standing() const;

 private:
  StatusNotifierItem(GDBusConnection* bus, GdkPixbuf* image, const std::string& icon_name,
                     TrayFormEvents events);
  void set_watcher(const std::string& owner);
  void register_once_per_watcher();
  void register_with_watcher();
  void on_registration_answer(GVariant* reply);
  void wait_for_listing();  // then looks again, and registers again or gives up
  template <void (StatusNotifierItem::*Then)(GVariant*)>
  void look_up_listing();
  bool listing_names_us(GVariant* reply) const;
  bool items_name_us(GVariant* items) const;
  void on_listing_seen(GVariant* reply);
  void on_listing_due(GVariant* reply);  // the wait is over: listed, registered again or away
  void on_watcher_signal(const char* sender, std::string_view signal, GVariant* parameters);
  void on_watcher_properties(const char* sender, GVariant* parameters);
  bool from_watcher(const char* sender) const;
  bool names_us(std::string_view entry) const;
  void set_listed();
  void set_away();
  void stop_waiting();
  GVariant* property(std::string_view name) const;

  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError** error, gpointer self);

  GObjectPtr<GDBusConnection> bus_;
  TrayFormEvents events_;
  std::string icon_name_;
  GVariantPtr pixmaps_;
  std::string bus_name_;
  std::unique_ptr<DbusMenu> menu_;
  // The calls to the present watcher; cancelled when it goes and when the item goes.
  GObjectPtr<GCancellable> calls_;
  // The token a tray hands over before Activate, for the window to take the focus with.
  std::string activation_token_;
  std::string watcher_owner_;    // the unique name of the watcher's owner; empty without one
  std::string registered_with_;  // the owner the item was registered with
  int attempts_ = 0;             // registrations with the present watcher
  guint object_id_ = 0;
  guint name_id_ = 0;
  guint watch_id_ = 0;
  guint signal_id_ = 0;
  guint properties_signal_id_ = 0;
  guint listing_wait_ = 0;  // waits for the watcher to list the item
  bool name_owned_ = false;
  bool name_lost_ = false;
  bool listed_ = false;
  // The watcher refused, dropped or never listed the item, or did not answer in time; a listing
  // that comes later still counts.
  bool away_ = false;
};

}  // namespace tovu
