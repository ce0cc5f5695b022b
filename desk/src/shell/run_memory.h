#pragma once
// What the page recorded, kept by the program for as long as it runs. A web process that ends takes
// the page's memory with it, and the engine's storage may be out of reach for a moment after; the
// program lives on and hands the page back, at its next load, the listing it last recorded (so
// that requests that came meanwhile are announced once, and nothing seen is announced again) and
// whether a page of this run already found its settings in storage (so that a load that finds none
// can tell that its storage was not reached). At the program's start there is nothing to hand back.
//
// This is the page's own state and nothing else: no command, no desktop facility, and our own
// page alone is heard.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/user_script.h"

namespace tovu {

class RunMemory {
 public:
  // Told each time a page checks in after its load: whether it reached its storage.
  using ReadyHandler = std::function<void(bool with_storage)>;

  // `view` must outlive this; `page_origin` is our own page's origin.
  RunMemory(WebKitUserContentManager* content, WebKitWebView* view, std::string page_origin,
            ReadyHandler on_ready);
  RunMemory(const RunMemory&) = delete;
  RunMemory& operator=(const RunMemory&) = delete;
  ~RunMemory();

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  void hear(JSCValue* message);
  // Puts what the next load of the page is handed in place of what the last one was.
  void renew_script();

  WebKitUserContentManager* content_;  // not ours; outlives this with the view
  WebKitWebView* view_;                // not ours
  std::string page_origin_;
  ReadyHandler on_ready_;
  gulong handler_ = 0;
  bool started_ = false;  // a page of this run found its settings
  std::string seen_;      // the listing last recorded, as the page's JSON text; empty: none
  UserScriptPtr script_;
};

// The document-start script that hands the page `started` and `seen` (empty: none).
std::string run_memory_script(bool started, const std::string& seen);

}  // namespace tovu
