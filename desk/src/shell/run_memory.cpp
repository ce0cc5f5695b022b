/*
 * Carries a little memory of the run across page loads. A document-start script gives the page a
 * frozen `tovuRun` object holding whether settings were ever found and the last listing kept. The
 * same object posts `keep` and `ready` messages back. `hear` stores the listing or marks the
 * start, then rebuilds the script so the next load sees it. Finally it reports whether the page
 * came up with its storage.
 */
#include "shell/run_memory.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "shell/command_bridge.h"
#include "shell/gobject_ptr.h"

namespace tovu {
namespace {

constexpr char kHandlerName[] = "tovuRun";

// The page's text as a script's string literal, escaped to ASCII.
std::string literal(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// A conversion that yields null gives an empty string.
std::string text_of(JSCValue* value) {
  GCharPtr text(jsc_value_to_string(value));
  return text ? text.get() : "";
}

}  // namespace

// An empty `seen` is written as null, so the page sees no listing rather than an empty one.
std::string run_memory_script(bool started, const std::string& seen) {
  return R"JS((function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.tovuRun;
  if (!handler) return;
  const post = (message) => { handler.postMessage(message).catch(() => {}); };
  Object.defineProperty(window, 'tovuRun', {
    value: Object.freeze({
      started: )JS" +
         std::string(started ? "true" : "false") + R"JS(,
      seen: )JS" +
         (seen.empty() ? std::string("null") : literal(seen)) + R"JS(,
      keep(listing) { post({keep: String(listing)}); },
      ready(storage) { post({ready: String(storage)}); }
    }),
    enumerable: false, configurable: false, writable: false
  });
})();
)JS";
}

RunMemory::RunMemory(WebKitUserContentManager* content, WebKitWebView* view,
                     std::string page_origin, ReadyHandler on_ready)
    : content_(content),
      view_(view),
      page_origin_(std::move(page_origin)),
      on_ready_(std::move(on_ready)) {
  // The detailed signal name limits this handler to messages for `tovuRun` alone.
  const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  handler_ = g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName,
                                                                         nullptr);
  renew_script();
}

RunMemory::~RunMemory() { g_signal_handler_disconnect(content_, handler_); }

gboolean RunMemory::on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self) {
  // Replying with undefined settles the page's promise; TRUE tells WebKit the reply was given.
  static_cast<RunMemory*>(self)->hear(message);
  // Nothing to answer: the page does not wait for it.
  auto nothing = adopt(jsc_value_new_undefined(jsc_value_get_context(message)));
  webkit_script_message_reply_return_value(reply, nothing.get());
  return TRUE;
}

void RunMemory::hear(JSCValue* message) {
  // Judged by the address the view shows, as the command bridge does.
  if (origin_of(webkit_web_view_get_uri(view_)) != page_origin_) return;
  if (!jsc_value_is_object(message)) return;
  auto keep = adopt(jsc_value_object_get_property(message, "keep"));
  // A `keep` message returns before any `ready` in the same message is read. Only later loads see
  // the new listing, because the current page's object is frozen.
  if (keep && jsc_value_is_string(keep.get())) {
    seen_ = text_of(keep.get());
    renew_script();
    return;
  }
  // What the page found in storage: its settings, nothing (the program's very first start), or
  // nothing where a page of this run found them.
  auto ready = adopt(jsc_value_object_get_property(message, "ready"));
  if (!ready || !jsc_value_is_string(ready.get())) return;
  const std::string storage = text_of(ready.get());
  // `started_` only ever turns true, so the script is rebuilt at most once for this.
  if (storage == "found" && !started_) {
    started_ = true;
    renew_script();
  }
  // Only "lost" counts as missing storage; "found" and any other text report the page as having
  // it.
  on_ready_(storage != "lost");
}

void RunMemory::renew_script() {
  // The old script is removed first so that exactly one version is injected into later loads of
  // our origin.
  if (script_) webkit_user_content_manager_remove_script(content_, script_.get());
  script_ = page_script(run_memory_script(started_, seen_), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                        page_origin_ + "/*");
  webkit_user_content_manager_add_script(content_, script_.get());
}

}  // namespace tovu
