#pragma once
// window.tovuBridge: the page's way to call the program's commands. Every call passes the access
// check first, then goes to the dispatcher, and is answered exactly once.
#include <webkit2/webkit2.h>

#include <string>

#include "commands/dispatcher.h"
#include "config/app_config.h"

namespace tovu {

class CommandBridge {
 public:
  // `config` and `facilities` must outlive the bridge; the bridge must outlive the web view.
  CommandBridge(const AppConfig& config, Facilities& facilities);
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  // Adds the bridge script (for our own page only) and the message handler.
  void attach(WebKitUserContentManager* content, WebKitWebView* view, std::string window_label);

 private:
  static gboolean on_message(WebKitUserContentManager* content, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);

  const AppConfig& config_;
  Facilities& facilities_;
  WebKitWebView* view_ = nullptr;
  std::string window_label_;
};

// Origin ("scheme://host[:port]") of an address, empty when it has none.
std::string origin_of(const char* uri);

}  // namespace tovu
