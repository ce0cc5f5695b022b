#include "shell/tray.h"

#include "shell/icon_pixbuf.h"

// GtkStatusIcon is deprecated in GTK 3 but is the XEmbed tray that desktops still host.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace tovu {
namespace {

constexpr const char* kItemId = "tovu-menu-id";

}  // namespace

Result<std::unique_ptr<Tray>> Tray::build(const AppConfig& config, TrayHandlers handlers) {
  if (!config.default_window_icon) return fail("no default window icon for the tray icon");
  std::unique_ptr<Tray> tray(new Tray(std::move(handlers)));

  GtkWidget* show = gtk_menu_item_new_with_label("表示");
  GtkWidget* quit = gtk_menu_item_new_with_label("終了");
  tray->menu_ = gtk_menu_new();
  if (!show || !quit || !tray->menu_) return fail("cannot create the tray menu");
  g_object_ref_sink(tray->menu_);
  for (auto [item, id] : {std::pair{show, "show"}, std::pair{quit, "quit"}}) {
    g_object_set_data(G_OBJECT(item), kItemId, const_cast<char*>(id));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                       const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemId));
                       static_cast<Tray*>(self)->handle_tray_menu(id, gtk_get_current_event_time());
                     }),
                     tray.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), item);
  }
  gtk_widget_show_all(tray->menu_);

  auto pixbuf = pixbuf_of(*config.default_window_icon);
  if (!pixbuf) return fail("cannot create the tray icon image");
  tray->icon_ = adopt(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
  if (!tray->icon_) return fail("cannot create the tray icon");
  gtk_status_icon_set_has_tooltip(tray->icon_.get(), FALSE);
  g_signal_connect(tray->icon_.get(), "button-release-event", G_CALLBACK(on_button_release),
                   tray.get());
  g_signal_connect(tray->icon_.get(), "popup-menu", G_CALLBACK(on_popup_menu), tray.get());
  gtk_status_icon_set_visible(tray->icon_.get(), TRUE);
  return tray;
}

Tray::~Tray() {
  if (icon_) {
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_status_icon_set_visible(icon_.get(), FALSE);
  }
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

void Tray::handle_tray_menu(std::string_view id, guint32 event_time) {
  if (id == "show") {
    handlers_.show_main_window(event_time);
  } else if (id == "quit") {
    handlers_.quit();
  }
}

gboolean Tray::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  // Only the release of the left button shows the window; presses, the middle button and
  // double clicks as such do nothing.
  if (event->type == GDK_BUTTON_RELEASE && event->button == GDK_BUTTON_PRIMARY) {
    static_cast<Tray*>(self)->handlers_.show_main_window(event->time);
  }
  return FALSE;
}

void Tray::on_popup_menu(GtkStatusIcon* icon, guint button, guint32 time, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  gtk_menu_popup(GTK_MENU(tray->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                 button, time);
}

}  // namespace tovu

G_GNUC_END_IGNORE_DEPRECATIONS
