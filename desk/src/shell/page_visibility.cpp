#include "shell/page_visibility.h"

#include <utility>

namespace tovu {
namespace {

// The name under which the page's script takes the program's word; the page never uses it.
constexpr const char* kControl = "Symbol.for('tovu-desk:visibility')";

}  // namespace

std::string page_visibility_script(bool kept) {
  // `told` is what the page last heard; an event of the view that does not change it is held back
  // before any of the page's listeners sees it (a listener on the window in the capture phase runs
  // first), and a change the program makes is told with an event of the same kind.
  return std::string(R"JS((function (kept) {
  'use strict';
  const control = )JS") + kControl + R"JS(;
  if (Object.prototype.hasOwnProperty.call(window, control)) return;
  const own = Object.getOwnPropertyDescriptor(Document.prototype, 'visibilityState').get;
  const doc = document;
  const viewState = () => own.call(doc);
  let releasing = false;
  const state = () => (kept ? 'visible' : viewState());
  let told = state();
  let telling = false;
  Object.defineProperty(doc, 'visibilityState', {get: state, enumerable: true});
  Object.defineProperty(doc, 'hidden', {get: () => state() === 'hidden', enumerable: true});
  window.addEventListener('visibilitychange', (event) => {
    if (telling || event.target !== doc) return;
    if (releasing && viewState() === 'visible') {
      kept = false;
      releasing = false;
    }
    if (state() === told) {
      event.stopImmediatePropagation();
      return;
    }
    told = state();
  }, true);
  function tell() {
    if (state() === told) return;
    told = state();
    telling = true;
    try {
      doc.dispatchEvent(new Event('visibilitychange', {bubbles: true}));
    } finally {
      telling = false;
    }
  }
  Object.defineProperty(window, control, {value: function (keep) {
    if (keep) {
      kept = true;
      releasing = false;
    } else if (viewState() === 'visible') {
      kept = false;
      releasing = false;
    } else {
      releasing = kept;
    }
    tell();
  }});
})()JS" + (kept ? "true);\n" : "false);\n");
}

PageVisibility::PageVisibility(WebKitUserContentManager* content, WebKitWebView* view,
                               std::string page_pattern)
    : content_(content), view_(view), page_pattern_(std::move(page_pattern)) {
  install_script();
}

void PageVisibility::install_script() {
  if (script_) webkit_user_content_manager_remove_script(content_, script_.get());
  const char* allow[] = {page_pattern_.c_str(), nullptr};
  script_.reset(webkit_user_script_new(page_visibility_script(kept_).c_str(),
                                       WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(content_, script_.get());
}

void PageVisibility::keep_visible(bool keep) {
  if (keep == kept_) return;
  kept_ = keep;
  // The page loaded now hears at once; a page loaded later starts from the script.
  install_script();
  const std::string call = std::string("window[") + kControl + "]?.(" + (keep ? "true" : "false") + ");";
  webkit_web_view_evaluate_javascript(view_, call.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace tovu
