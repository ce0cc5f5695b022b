#pragma once
// The page after its web process ended (a crash, the out-of-memory killer, the memory limit):
// nothing draws or polls until the page is loaded again, so it is loaded again a moment later,
// whether the window is shown or put away. Such a load is watched until the page checks in with its
// settings: one that fails, comes up without its storage (the engine's storage process ended too)
// or never checks in is loaded again. A page that keeps failing is loaded again a few times within
// a stretch of time, then once the stretch allows it again, or sooner when the user brings the
// window back.
#include <webkit2/webkit2.h>

#include <string>

#include "shell/reload_limit.h"

namespace tovu {

class PageRecovery {
 public:
  // `view` shows the page at `page_uri`; it must outlive this.
  PageRecovery(WebKitWebView* view, std::string page_uri);
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;
  ~PageRecovery();

  // The window comes back to the user: a page left unloaded by the limit is loaded once more.
  void window_shown();
  // The page checked in after its load: with its settings, or without its storage.
  void page_ready(bool with_storage);

 private:
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
  // The page is gone or useless for `what` reason: loaded again within the limit.
  void recover(const char* what);
  // Loads the page a moment from now, out of the engine's own handling of what ended, and watches
  // the load.
  void load_soon();
  // Loads the page once the limit allows it again, in the seconds answered.
  guint load_later();
  void stop_waiting();
  void stop_watching();

  WebKitWebView* view_;  // not ours
  std::string page_uri_;
  ReloadLimit limit_;
  bool given_up_ = false;
  gulong terminated_handler_ = 0;
  gulong failed_handler_ = 0;
  guint pending_ = 0;
  guint later_ = 0;
  guint watch_ = 0;  // a load of ours that has not checked in yet
};

}  // namespace tovu
