#pragma once
// The tray menu exported over com.canonical.dbusmenu, for trays that draw it themselves.
#include <libdbusmenu-glib/server.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/gobject_ptr.h"
#include "shell/tray_form.h"
#include "store/result.h"

namespace tovu {

class DbusMenu {
 public:
  // Exports the menu at `path` on the session bus.
  static Result<std::unique_ptr<DbusMenu>> build(const char* path,
                                                 std::span<const TrayMenuEntry> menu,
                                                 TrayFormEvents events);
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;
  ~DbusMenu();

 private:
  explicit DbusMenu(TrayFormEvents events) : events_(std::move(events)) {}

  TrayFormEvents events_;
  std::vector<GObjectPtr<DbusmenuMenuitem>> items_;
  GObjectPtr<DbusmenuMenuitem> root_;
  GObjectPtr<DbusmenuServer> server_;
};

}  // namespace tovu
