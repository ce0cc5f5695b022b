#pragma once
// Keeps the page running while the window `main` is hidden in the tray. A web view in a hidden
// window makes its page hidden, which stops the page's poll and with it every notification; so
// while the window is hidden the view waits in a mapped offscreen window of the same size, and
// goes back before the window is shown. The page itself is never touched: its script, timers,
// typed text and scroll stay as they are.
#include <gtk/gtk.h>

#include <memory>

namespace tovu {

class ViewParking {
 public:
  // `view` is the only child of `window`.
  ViewParking(GtkWindow* window, GtkWidget* view);
  ViewParking(const ViewParking&) = delete;
  ViewParking& operator=(const ViewParking&) = delete;

  // Moves the view into the offscreen window, sized as `window` is. Nothing when already parked.
  void park();
  // Moves the view back into `window`. Nothing when it is not parked.
  void bring_back();

 private:
  bool parked() const;

  struct DestroyWidget {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
  };

  GtkWindow* window_;  // not ours: the window `main`
  GtkWidget* view_;    // not ours: held by whichever window it is in
  // A toplevel, held by GTK until destroyed; it destroys the view too while the view is parked.
  std::unique_ptr<GtkWidget, DestroyWidget> offscreen_;
};

}  // namespace tovu
