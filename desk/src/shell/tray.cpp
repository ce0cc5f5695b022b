#include "shell/tray.h"

#include <gdk/gdkx.h>

#include <array>

#include "shell/gobject_ptr.h"
#include "shell/icon_pixbuf.h"
#include "shell/status_notifier_item.h"
#include "shell/tray_form.h"
#include "shell/xembed_tray.h"

namespace tovu {
namespace {

constexpr std::array<TrayMenuEntry, 2> kTrayMenu{{{"show", "表示"}, {"quit", "終了"}}};

const char* name_of(const StatusNotifierItem* item) {
  if (!item) return "none";
  switch (item->standing()) {
    case StatusNotifierItem::Standing::kAway: return "away";
    case StatusNotifierItem::Standing::kWaiting: return "waiting";
    case StatusNotifierItem::Standing::kListed: return "listed";
  }
  return "?";
}

const char* name_of(XEmbedTray::State state) {
  switch (state) {
    case XEmbedTray::State::kNone: return "none";
    case XEmbedTray::State::kHidden: return "hidden";
    case XEmbedTray::State::kEmbedded: return "embedded";
    case XEmbedTray::State::kClaimed: return "claimed";
    case XEmbedTray::State::kAlone: return "alone";
  }
  return "?";
}

bool on_x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

}  // namespace

Tray::Tray(TrayHandlers handlers) : handlers_(std::move(handlers)) {}

Tray::~Tray() = default;

Result<std::unique_ptr<Tray>> Tray::build(const AppConfig& config, TrayHandlers handlers) {
  if (!config.default_window_icon) return fail("no default window icon for the tray icon");
  auto image = pixbuf_of(*config.default_window_icon);
  if (!image) return fail("cannot create the tray icon image");

  std::unique_ptr<Tray> tray(new Tray(std::move(handlers)));
  Tray* self = tray.get();
  const TrayFormEvents events{
      .menu_chosen = [self](std::string_view id, guint32 time) { self->handle_tray_menu(id, time); },
      .activated = [self](guint32 time, const std::string& startup_id) {
        self->handlers_.show_main_window(time, startup_id);
      },
      .hosting_changed = [self] { self->choose_form(); },
  };
  // Without a session bus no watcher can take the item; the XEmbed icon is all there is.
  GError* raw_error = nullptr;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr no_bus(raw_error);
  if (bus) {
    auto item = StatusNotifierItem::build(bus.get(), image.get(), config.identifier, kTrayMenu, events);
    if (!item) return std::move(item).take_error();
    tray->item_ = std::move(item).value();
  }
  // The XEmbed icon exists on X11 only; elsewhere GTK cannot make one.
  if (on_x11_display()) {
    auto xembed = XEmbedTray::build(image.get(), kTrayMenu, events, tray->item_away());
    if (!xembed) return std::move(xembed).take_error();
    tray->xembed_ = std::move(xembed).value();
  }
  tray->choose_form();
  return tray;
}

bool Tray::item_away() const {
  return !item_ || item_->standing() == StatusNotifierItem::Standing::kAway;
}

void Tray::choose_form() {
  // Never two icons: the item wherever a watcher takes it or may still list it, the XEmbed icon
  // otherwise. The item counts as shown only once the watcher lists it, the XEmbed icon only once
  // a tray docks it.
  if (xembed_) xembed_->set_shown(item_away());
  // One look at the XEmbed icon serves both the decision and its trace: it asks the X server.
  const auto xembed = xembed_ ? xembed_->state() : XEmbedTray::State::kNone;
  const bool hosted = (item_ && item_->standing() == StatusNotifierItem::Standing::kListed) ||
                      XEmbedTray::hosted(xembed);
  g_debug("tray: item %s, XEmbed icon %s: %s", name_of(item_.get()), name_of(xembed),
          hosted ? "hosted" : "not hosted");
  if (hosted == hosted_) return;
  hosted_ = hosted;
  if (handlers_.hosted_changed) handlers_.hosted_changed(hosted);
}

void Tray::handle_tray_menu(std::string_view id, guint32 event_time) {
  if (id == "show") {
    handlers_.show_main_window(event_time, {});
  } else if (id == "quit") {
    handlers_.quit();
  }
}

}  // namespace tovu
