#include "shell/status_notifier_item.h"

#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace tovu {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr std::array kPixmapSizes{16, 22, 24, 32, 48, 64};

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

bool name_has_owner(GDBusConnection* bus, const char* name) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, GdkPixbuf* image,
                                       const std::string& icon_name, TrayFormEvents events)
    : bus_(retain(bus)),
      events_(std::move(events)),
      icon_name_(icon_name),
      pixmaps_(pixmaps_of(image)),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1") {}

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

  // Known now, so that the tray picks its form before the first event; the watch below keeps
  // it up to date and registers the item with each watcher that appears.
  item->watcher_present_ = name_has_owner(bus, kWatcherName);
  item->name_id_ = g_bus_own_name_on_connection(
      bus, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      +[](GDBusConnection*, const gchar*, gpointer self) {
        auto* item = static_cast<StatusNotifierItem*>(self);
        item->name_owned_ = true;
        item->register_with_watcher();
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
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<StatusNotifierItem*>(self)->set_watcher_present(true);
      },
      +[](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<StatusNotifierItem*>(self)->set_watcher_present(false);
      },
      item.get(), nullptr);
  return item;
}

StatusNotifierItem::~StatusNotifierItem() {
  if (pending_) g_cancellable_cancel(pending_.get());
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (name_id_) g_bus_unown_name(name_id_);
  if (object_id_) g_dbus_connection_unregister_object(bus_.get(), object_id_);
}

void StatusNotifierItem::set_watcher_present(bool present) {
  watcher_present_ = present;
  refused_ = false;
  if (present) register_with_watcher();
  events_.hosting_changed();
}

void StatusNotifierItem::set_refused() {
  refused_ = true;
  events_.hosting_changed();
}

void StatusNotifierItem::register_with_watcher() {
  if (!name_owned_ || !watcher_present_) return;
  if (pending_) g_cancellable_cancel(pending_.get());
  pending_ = adopt(g_cancellable_new());
  g_dbus_connection_call(
      bus_.get(), kWatcherName, "/StatusNotifierWatcher", kWatcherName,
      "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, pending_.get(),
      +[](GObject* bus, GAsyncResult* result, gpointer self) {
        GError* raw_error = nullptr;
        GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error));
        GErrorPtr error(raw_error);
        // A cancelled call belongs to an item that is gone or a watcher that was replaced.
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        auto* item = static_cast<StatusNotifierItem*>(self);
        item->pending_.reset();
        if (!reply) item->set_refused();
      },
      this);
}

GVariant* StatusNotifierItem::property(std::string_view name) const {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(g_get_prgname() ? g_get_prgname() : "");
  if (name == "Title") return g_variant_new_string("");
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "IconName") return g_variant_new_string(icon_name_.c_str());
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
                                        const gchar* method, GVariant*,
                                        GDBusMethodInvocation* invocation, gpointer self) {
  // Activate is the tray's left click; the other requests have nothing to do here.
  if (std::string_view(method) == "Activate") {
    static_cast<StatusNotifierItem*>(self)->events_.activated(GDK_CURRENT_TIME);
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
