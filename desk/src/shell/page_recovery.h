#pragma once
// The page after its web process ended (a crash, the out-of-memory killer, the memory limit):
// nothing draws or polls until the page is loaded again, so it is loaded again at once, whether
// the window is shown or put away. A page whose process keeps ending is loaded again a few times
// within a stretch of time, then once the stretch allows it again, or sooner when the user brings
// the window back.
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

 private:
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  // Loads the page from the event loop, out of the engine's own handling of the ended process.
  void load_soon();
  // Loads the page once the limit allows it again, in the seconds answered.
  guint load_later();
  void stop_waiting();

  WebKitWebView* view_;  // not ours
  std::string page_uri_;
  ReloadLimit limit_;
  bool given_up_ = false;
  gulong handler_ = 0;
  guint pending_ = 0;
  guint later_ = 0;
};

}  // namespace tovu
