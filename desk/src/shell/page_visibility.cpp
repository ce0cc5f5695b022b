#include "shell/page_visibility.h"

#include "shell/user_script.h"

namespace tovu {
namespace {

// The view's own visibility changes are held back before any of the page's listeners sees them
// (a listener on the window in the capture phase runs first).
constexpr const char* kScript = R"JS((function () {
  'use strict';
  const doc = document;
  Object.defineProperty(doc, 'visibilityState', {get: () => 'visible', enumerable: true});
  Object.defineProperty(doc, 'hidden', {get: () => false, enumerable: true});
  window.addEventListener('visibilitychange', (event) => {
    if (event.target === doc) event.stopImmediatePropagation();
  }, true);
})();
)JS";

}  // namespace

void keep_page_visible(WebKitUserContentManager* content, const std::string& page_pattern) {
  add_page_script(content, kScript, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, page_pattern);
}

}  // namespace tovu
