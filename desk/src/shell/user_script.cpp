/*
 * Builds WebKit user scripts that run only in the top frame of pages matching one address pattern.
 * The script is either handed back in an owning pointer or added at once to a content manager.
 */
#include "shell/user_script.h"

namespace tovu {

UserScriptPtr page_script(const std::string& source, WebKitUserScriptInjectionTime when,
                          const std::string& page_pattern) {
  // The allow list is a null-terminated array with the single pattern, and no block list is
  // passed.
  const char* allow[] = {page_pattern.c_str(), nullptr};
  return UserScriptPtr(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              when, allow, nullptr));
}

void add_page_script(WebKitUserContentManager* content, const std::string& source,
                     WebKitUserScriptInjectionTime when, const std::string& page_pattern) {
  webkit_user_content_manager_add_script(content, page_script(source, when, page_pattern).get());
}

}  // namespace tovu
