#include "shell/view_parking.h"

#include "shell/gobject_ptr.h"

namespace tovu {
namespace {

void move_child(GtkWidget* child, GtkWidget* from, GtkWidget* to) {
  // Without a parent for a moment, the child would die without a reference of its own.
  auto keep = retain(child);
  gtk_container_remove(GTK_CONTAINER(from), child);
  gtk_container_add(GTK_CONTAINER(to), child);
}

}  // namespace

ViewParking::ViewParking(GtkWindow* window, GtkWidget* view)
    : window_(window), view_(view), offscreen_(gtk_offscreen_window_new()) {}

bool ViewParking::parked() const { return gtk_widget_get_parent(view_) == offscreen_.get(); }

void ViewParking::park() {
  if (parked()) return;
  // The page keeps its layout (and so its scroll) only at the size it had.
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  gtk_widget_set_size_request(offscreen_.get(), width, height);
  move_child(view_, GTK_WIDGET(window_), offscreen_.get());
  gtk_widget_show(offscreen_.get());
}

void ViewParking::bring_back() {
  if (!parked()) return;
  move_child(view_, offscreen_.get(), GTK_WIDGET(window_));
  gtk_widget_hide(offscreen_.get());
}

}  // namespace tovu
