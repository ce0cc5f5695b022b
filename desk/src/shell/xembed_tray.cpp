#include "shell/xembed_tray.h"

#include <gdk/gdkx.h>

#include <string>
#include <vector>

// GtkStatusIcon is deprecated in GTK 3 but is the XEmbed tray that desktops still host.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace tovu {
namespace {

std::string tray_selection_name(GdkScreen* screen) {
  return "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
}

// A tray host owns the screen's system tray selection.
bool tray_host_present(GdkScreen* screen) {
  GdkDisplay* display = gdk_screen_get_display(screen);
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display),
                            gdk_x11_get_xatom_by_name_for_display(
                                display, tray_selection_name(screen).c_str())) != None;
}

}  // namespace

Result<std::unique_ptr<XEmbedTray>> XEmbedTray::build(GdkPixbuf* image,
                                                      std::span<const TrayMenuEntry> menu,
                                                      TrayFormEvents events, bool shown) {
  std::unique_ptr<XEmbedTray> tray(new XEmbedTray(std::move(events)));
  std::vector<GtkWidget*> items;
  for (const TrayMenuEntry& entry : menu) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.label);
    if (!item) return fail("cannot create the tray menu item " + std::string(entry.id));
    items.push_back(item);
  }
  tray->menu_ = gtk_menu_new();
  if (!tray->menu_) return fail("cannot create the tray menu");
  g_object_ref_sink(tray->menu_);
  for (std::size_t i = 0; i < items.size(); ++i) {
    set_menu_entry(items[i], menu[i]);
    g_signal_connect(items[i], "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                       static_cast<XEmbedTray*>(self)->events_.menu_chosen(
                           menu_entry_of(item).id, gtk_get_current_event_time());
                     }),
                     tray.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), items[i]);
  }
  gtk_widget_show_all(tray->menu_);

  tray->image_ = retain(image);
  if (shown && !tray->make_icon()) return fail("cannot create the tray icon");
  return tray;
}

// The icon is made only when first shown: a GtkStatusIcon is docked in a tray as soon as it is
// made, and the D-Bus item may stand in for it from the start.
bool XEmbedTray::make_icon() {
  icon_ = adopt(gtk_status_icon_new_from_pixbuf(image_.get()));
  if (!icon_) return false;
  gtk_status_icon_set_has_tooltip(icon_.get(), FALSE);
  g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(on_popup_menu), this);
  g_signal_connect_swapped(icon_.get(), "notify::embedded", G_CALLBACK(on_hosting_changed), this);
  return true;
}

XEmbedTray::~XEmbedTray() {
  if (icon_) {
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_status_icon_set_visible(icon_.get(), FALSE);
  }
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

void XEmbedTray::set_shown(bool shown) {
  if (!icon_) {
    if (shown) make_icon();
    return;
  }
  if (static_cast<bool>(gtk_status_icon_get_visible(icon_.get())) == shown) return;
  if (!shown) gtk_menu_popdown(GTK_MENU(menu_));
  gtk_status_icon_set_visible(icon_.get(), shown);
}

XEmbedTray::State XEmbedTray::state() const {
  if (!icon_) return State::kNone;
  if (!gtk_status_icon_get_visible(icon_.get())) return State::kHidden;
  if (gtk_status_icon_is_embedded(icon_.get())) return State::kEmbedded;
  return tray_host_present(gtk_status_icon_get_screen(icon_.get())) ? State::kClaimed : State::kAlone;
}

void XEmbedTray::on_hosting_changed(XEmbedTray* self) { self->events_.hosting_changed(); }

gboolean XEmbedTray::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<XEmbedTray*>(self);
  // The left button shows the window and the right one opens the menu, each on its release;
  // presses, the middle button and double clicks as such do nothing.
  if (event->type != GDK_BUTTON_RELEASE) return FALSE;
  if (event->button == GDK_BUTTON_PRIMARY) tray->events_.activated(event->time, {});
  if (event->button == GDK_BUTTON_SECONDARY) tray->open_menu(event->button, event->time);
  return FALSE;
}

void XEmbedTray::on_popup_menu(GtkStatusIcon*, guint button, guint32 time, gpointer self) {
  // The right button's press asks for the menu too; only the keyboard's request (no button)
  // opens it here, the button's release does the rest.
  if (button == 0) static_cast<XEmbedTray*>(self)->open_menu(button, time);
}

void XEmbedTray::open_menu(guint button, guint32 time) {
  gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon_.get(),
                 button, time);
}

}  // namespace tovu

G_GNUC_END_IGNORE_DEPRECATIONS
