/*
 * Publishes the tray menu over D-Bus. build creates one item per entry, wires each item's
 * activation to events_.menu_chosen, appends the items under a root, and hands that root to a
 * server at `path`. The object owns the items, the root and the server.
 */
#include "shell/dbus_menu.h"

namespace tovu {
Result<std::unique_ptr<DbusMenu>> DbusMenu::build(const char* path,
                                                  std::span<const TrayMenuEntry> menu,
                                                  TrayFormEvents events) {
  std::unique_ptr<DbusMenu> result(new DbusMenu(std::move(events)));
  for (const TrayMenuEntry& entry : menu) {
    auto item = adopt(dbusmenu_menuitem_new());
    if (!item) return fail("cannot create the tray menu item " + std::string(entry.id));
    dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL, entry.label);
    set_menu_entry(item.get(), entry);
    // The handler's data is the raw DbusMenu pointer, so the destructor must disconnect these
    // handlers before the object is freed.
    g_signal_connect(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                     G_CALLBACK(+[](DbusmenuMenuitem* item, guint time, gpointer self) {
                       static_cast<DbusMenu*>(self)->events_.menu_chosen(menu_entry_of(item).id, time);
                     }),
                     result.get());
    result->items_.push_back(std::move(item));
  }
  result->root_ = adopt(dbusmenu_menuitem_new());
  result->server_ = adopt(dbusmenu_server_new(path));
  if (!result->root_ || !result->server_) return fail("cannot create the tray menu");
  // Items are attached only once the root and the server both exist, so a failure returns before
  // anything is published.
  for (const auto& item : result->items_) dbusmenu_menuitem_child_append(result->root_.get(), item.get());
  dbusmenu_server_set_root(result->server_.get(), result->root_.get());
  return result;
}

DbusMenu::~DbusMenu() {
  for (const auto& item : items_) g_signal_handlers_disconnect_by_data(item.get(), this);
}

}  // namespace tovu
