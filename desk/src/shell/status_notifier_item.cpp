#include "shell/status_notifier_item.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace tovu {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr std::array kPixmapSizes{16, 22, 24, 32, 48, 64};
// How long a registration that is not listed, or was dropped, waits before it is made again: a
// watcher that drops an item it cannot load yet (a shell still starting) takes it a moment later.
// After the last wait the item counts as not shown, until the watcher lists it after all.
constexpr std::array<guint, 3> kListingWaitsSeconds{2, 4, 8};
// How long a call to the watcher may go unanswered: a watcher that hangs (a shell still starting)
// would otherwise keep the item waiting, and the XEmbed icon away, for the bus's 25 s.
constexpr int kWatcherCallTimeoutMs = 4000;

constexpr const char* kItemInterface = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Activate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Scroll"><arg name="delta" type="i"/><arg name="orientation" type="s"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s"/></method>
  </interface>
</node>)xml";

// The icon in a few sizes, each as ARGB32 in network byte order, as trays read it.
GVariant* pixmaps_of(GdkPixbuf* image) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  for (int size : kPixmapSizes) {
    auto scaled = adopt(gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_BILINEAR));
    if (!scaled) continue;
    auto rgba = adopt(gdk_pixbuf_add_alpha(scaled.get(), FALSE, 0, 0, 0));
    if (!rgba) continue;
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
    std::vector<guint8> argb;
    argb.reserve(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const guint8* p = pixels + y * stride + x * 4;
        argb.insert(argb.end(), {p[3], p[0], p[1], p[2]});
      }
    }
    g_variant_builder_add(&list, "(ii@ay)", size, size,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  }
  return g_variant_ref_sink(g_variant_builder_end(&list));
}

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
using NodeInfoPtr = std::unique_ptr<GDBusNodeInfo, NodeInfoUnref>;

// The unique name that owns `name` now, or empty.
std::string owner_of(GDBusConnection* bus, const char* name) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  const gchar* owner = nullptr;
  if (reply) g_variant_get(reply.get(), "(&s)", &owner);
  return owner ? owner : "";
}

// Calls a method of the watcher whose owner is `owner`; `then` gets the reply, or null when the
// call failed, unless the call was cancelled (the item or that watcher is gone).
template <class Self, void (Self::*Then)(GVariant* reply)>
void call_watcher(GDBusConnection* bus, const std::string& owner, GCancellable* cancellable,
                  const char* interface, const char* method, GVariant* args, Self* self) {
  g_dbus_connection_call(
      bus, owner.c_str(), kWatcherPath, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
      kWatcherCallTimeoutMs, cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GError* raw_error = nullptr;
        GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
        GErrorPtr error(raw_error);
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        (static_cast<Self*>(data)->*Then)(reply.get());
      },
      self);
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, GdkPixbuf* image,
                                       const std::string& icon_name, TrayFormEvents events)
    : bus_(retain(bus)),
      events_(std::move(events)),
      icon_name_(icon_name),
      pixmaps_(pixmaps_of(image)),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
      calls_(adopt(g_cancellable_new())) {}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::build(
    GDBusConnection* bus, GdkPixbuf* image, const std::string& icon_name,
    std::span<const TrayMenuEntry> menu, TrayFormEvents events) {
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(bus, image, icon_name, events));
  auto dbus_menu = DbusMenu::build(kMenuPath, menu, std::move(events));
  if (!dbus_menu) return std::move(dbus_menu).take_error();
  item->menu_ = std::move(dbus_menu).value();

  static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, nullptr, {}};
  GError* raw_error = nullptr;
  NodeInfoPtr node(g_dbus_node_info_new_for_xml(kItemInterface, &raw_error));
  if (node) {
    item->object_id_ = g_dbus_connection_register_object(bus, kItemPath, node->interfaces[0], &vtable,
                                                         item.get(), nullptr, &raw_error);
  }
  GErrorPtr error(raw_error);
  if (item->object_id_ == 0) {
    return fail(std::string("cannot create the tray icon: ") + (error ? error->message : "unknown"));
  }

  // The watcher's announcements, listened to before the first registration so that none is
  // missed; only those of the present watcher count.
  item->signal_id_ = g_dbus_connection_signal_subscribe(
      bus, nullptr, kWatcherName, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* signal,
          GVariant* parameters, gpointer self) {
        static_cast<StatusNotifierItem*>(self)->on_watcher_signal(sender, signal, parameters);
      },
      item.get(), nullptr);
  // A watcher may tell of its listing only through the property's change.
  item->properties_signal_id_ = g_dbus_connection_signal_subscribe(
      bus, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", kWatcherPath,
      kWatcherName, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
          GVariant* parameters, gpointer self) {
        static_cast<StatusNotifierItem*>(self)->on_watcher_properties(sender, parameters);
      },
      item.get(), nullptr);
  // Known now, so that the tray picks its form before the first event; the watch below keeps
  // it up to date.
  item->watcher_owner_ = owner_of(bus, kWatcherName);
  item->name_id_ = g_bus_own_name_on_connection(
      bus, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      +[](GDBusConnection*, const gchar*, gpointer self) {
        auto* item = static_cast<StatusNotifierItem*>(self);
        item->name_owned_ = true;
        item->register_once_per_watcher();
      },
      +[](GDBusConnection*, const gchar*, gpointer self) {
        // Our name is taken or the bus is gone: no watcher can reach the item any more.
        auto* item = static_cast<StatusNotifierItem*>(self);
        item->name_owned_ = false;
        item->name_lost_ = true;
        item->events_.hosting_changed();
      },
      item.get(), nullptr);
  item->watch_id_ = g_bus_watch_name_on_connection(
      bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
        static_cast<StatusNotifierItem*>(self)->set_watcher(owner);
      },
      +[](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<StatusNotifierItem*>(self)->set_watcher("");
      },
      item.get(), nullptr);
  return item;
}

StatusNotifierItem::~StatusNotifierItem() {
  g_cancellable_cancel(calls_.get());
  stop_waiting();
  if (signal_id_) g_dbus_connection_signal_unsubscribe(bus_.get(), signal_id_);
  if (properties_signal_id_) g_dbus_connection_signal_unsubscribe(bus_.get(), properties_signal_id_);
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (name_id_) g_bus_unown_name(name_id_);
  if (object_id_) g_dbus_connection_unregister_object(bus_.get(), object_id_);
}

StatusNotifierItem::Standing StatusNotifierItem::standing() const {
  if (name_lost_ || watcher_owner_.empty()) return Standing::kAway;
  if (listed_) return Standing::kListed;
  return away_ ? Standing::kAway : Standing::kWaiting;
}

void StatusNotifierItem::set_watcher(const std::string& owner) {
  // The watch first reports the owner that was already known at build.
  if (owner == watcher_owner_ && !owner.empty()) {
    register_once_per_watcher();
    return;
  }
  g_debug("tray: the watcher is now %s", owner.empty() ? "gone" : owner.c_str());
  // Another watcher, or none: what the previous one knew of the item no longer holds.
  g_cancellable_cancel(calls_.get());
  calls_ = adopt(g_cancellable_new());
  stop_waiting();
  watcher_owner_ = owner;
  registered_with_.clear();
  attempts_ = 0;
  listed_ = false;
  away_ = false;
  register_once_per_watcher();
  events_.hosting_changed();
}

// A watcher takes each registration as new: a second one for the same item makes some drop
// and reload it, and others warn of it.
void StatusNotifierItem::register_once_per_watcher() {
  if (!name_owned_ || watcher_owner_.empty() || registered_with_ == watcher_owner_) return;
  registered_with_ = watcher_owner_;
  register_with_watcher();
}

void StatusNotifierItem::register_with_watcher() {
  ++attempts_;
  call_watcher<StatusNotifierItem, &StatusNotifierItem::on_registration_answer>(
      bus_.get(), watcher_owner_, calls_.get(), kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), this);
}

void StatusNotifierItem::on_registration_answer(GVariant* reply) {
  g_debug("tray: registration %d %s", attempts_, reply ? "taken" : "refused or unanswered");
  if (!reply) {
    // A watcher that lists the item shows it, whatever it answers.
    if (!listed_) set_away();
    return;
  }
  if (listed_) return;
  look_up_listing<&StatusNotifierItem::on_listing_seen>();
  wait_for_listing();
}

void StatusNotifierItem::wait_for_listing() {
  stop_waiting();
  const std::size_t step = std::min<std::size_t>(attempts_, kListingWaitsSeconds.size()) - 1;
  listing_wait_ = g_timeout_add_seconds(kListingWaitsSeconds[step], +[](gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->listing_wait_ = 0;
    item->look_up_listing<&StatusNotifierItem::on_listing_due>();
    return G_SOURCE_REMOVE;
  }, this);
}

template <void (StatusNotifierItem::*Then)(GVariant*)>
void StatusNotifierItem::look_up_listing() {
  call_watcher<StatusNotifierItem, Then>(
      bus_.get(), watcher_owner_, calls_.get(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "RegisteredStatusNotifierItems"), this);
}

bool StatusNotifierItem::listing_names_us(GVariant* reply) const {
  if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) return false;
  GVariantPtr value(g_variant_get_child_value(reply, 0));
  GVariantPtr items(g_variant_get_variant(value.get()));
  return items_name_us(items.get());
}

bool StatusNotifierItem::items_name_us(GVariant* items) const {
  if (!g_variant_is_of_type(items, G_VARIANT_TYPE_STRING_ARRAY)) return false;
  GVariantIter iter;
  g_variant_iter_init(&iter, items);
  const gchar* entry = nullptr;
  while (g_variant_iter_next(&iter, "&s", &entry)) {
    if (names_us(entry)) return true;
  }
  return false;
}

void StatusNotifierItem::on_listing_seen(GVariant* reply) {
  if (listing_names_us(reply)) set_listed();
}

void StatusNotifierItem::on_listing_due(GVariant* reply) {
  if (listed_ || away_) return;
  if (listing_names_us(reply)) {
    set_listed();
  } else if (attempts_ < static_cast<int>(kListingWaitsSeconds.size())) {
    register_with_watcher();
  } else {
    set_away();
  }
}

void StatusNotifierItem::on_watcher_signal(const char* sender, std::string_view signal,
                                           GVariant* parameters) {
  if (!from_watcher(sender)) return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) return;
  const gchar* entry = nullptr;
  g_variant_get(parameters, "(&s)", &entry);
  if (!names_us(entry)) return;
  g_debug("tray: the watcher says %.*s", static_cast<int>(signal.size()), signal.data());
  if (registered_with_ != watcher_owner_) return;
  if (signal == "StatusNotifierItemRegistered") {
    // However late: a desktop still starting may list the item long after the last wait.
    set_listed();
  } else if (signal == "StatusNotifierItemUnregistered" && !away_) {
    // Dropped: registered again after the pause, as an item that was never listed, unless that
    // was the last registration.
    if (attempts_ >= static_cast<int>(kListingWaitsSeconds.size())) {
      set_away();
      return;
    }
    const bool was_listed = std::exchange(listed_, false);
    wait_for_listing();
    if (was_listed) events_.hosting_changed();
  }
}

void StatusNotifierItem::on_watcher_properties(const char* sender, GVariant* parameters) {
  if (listed_ || !from_watcher(sender) || registered_with_ != watcher_owner_) return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  GVariantPtr changed(g_variant_get_child_value(parameters, 1));
  GVariantPtr items(g_variant_lookup_value(changed.get(), "RegisteredStatusNotifierItems",
                                           G_VARIANT_TYPE_STRING_ARRAY));
  if (items) {
    if (!items_name_us(items.get())) return;
    g_debug("tray: the watcher's listing names the item");
    set_listed();
    return;
  }
  // Changed without its value: the listing is asked for.
  GVariantPtr invalidated(g_variant_get_child_value(parameters, 2));
  GVariantIter iter;
  g_variant_iter_init(&iter, invalidated.get());
  const gchar* name = nullptr;
  while (g_variant_iter_next(&iter, "&s", &name)) {
    if (std::string_view(name) != "RegisteredStatusNotifierItems") continue;
    look_up_listing<&StatusNotifierItem::on_listing_seen>();
    return;
  }
}

// Only the present watcher speaks for the item.
bool StatusNotifierItem::from_watcher(const char* sender) const {
  return !watcher_owner_.empty() && sender != nullptr && watcher_owner_ == sender;
}

// A watcher names an item by the bus name it was registered with or by our unique name, either
// alone or followed by the item's object path.
bool StatusNotifierItem::names_us(std::string_view entry) const {
  const std::string_view service = entry.substr(0, entry.find('/'));
  const gchar* unique = g_dbus_connection_get_unique_name(bus_.get());
  return service == bus_name_ || (unique != nullptr && service == unique);
}

void StatusNotifierItem::set_listed() {
  stop_waiting();
  if (listed_) return;
  listed_ = true;
  away_ = false;
  events_.hosting_changed();
}

void StatusNotifierItem::set_away() {
  stop_waiting();
  if (away_ && !listed_) return;
  away_ = true;
  listed_ = false;
  events_.hosting_changed();
}

void StatusNotifierItem::stop_waiting() {
  if (listing_wait_ == 0) return;
  g_source_remove(listing_wait_);
  listing_wait_ = 0;
}

GVariant* StatusNotifierItem::property(std::string_view name) const {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(g_get_prgname() ? g_get_prgname() : "");
  if (name == "Title") return g_variant_new_string("");
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "IconName") {
    // Trays that draw by name show a broken image for a name the icon theme lacks (the program
    // not installed); without a name they draw the pixmaps.
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    const bool known = theme != nullptr && gtk_icon_theme_has_icon(theme, icon_name_.c_str());
    return g_variant_new_string(known ? icon_name_.c_str() : "");
  }
  if (name == "IconPixmap") return g_variant_ref(pixmaps_.get());
  if (name == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         "", "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const std::string_view name = method;
  // Activate is the tray's left click; the token a tray may hand over just before it lets the
  // window take the focus where the desktop guards it. The other requests have nothing to do.
  if (name == "Activate") {
    item->events_.activated(GDK_CURRENT_TIME, std::exchange(item->activation_token_, {}));
  } else if (name == "ProvideXdgActivationToken") {
    const gchar* token = nullptr;
    g_variant_get(parameters, "(&s)", &token);
    item->activation_token_ = token;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                              const gchar*, const gchar* name, GError** error,
                                              gpointer self) {
  GVariant* value = static_cast<StatusNotifierItem*>(self)->property(name);
  if (value == nullptr) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  }
  return value;
}

}  // namespace tovu
