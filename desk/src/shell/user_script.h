#pragma once
// Scripts of our own that the web view runs in our page at every load.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace tovu {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

// `source` for the top frame of the pages at `page_pattern` (our own page's addresses), run at
// `when`.
UserScriptPtr page_script(const std::string& source, WebKitUserScriptInjectionTime when,
                          const std::string& page_pattern);

// The same, added to `content` for good.
void add_page_script(WebKitUserContentManager* content, const std::string& source,
                     WebKitUserScriptInjectionTime when, const std::string& page_pattern);

}  // namespace tovu
