#pragma once
// The page's visibility inside the program. The web view makes a page hidden while its window is
// hidden or minimised, which would stop the page's poll and with it every notification; the
// program runs for its notifications whatever the window's state, so our own script in the page
// makes it read "visible" throughout. The view stays in its window: nothing is re-created.
#include <webkit2/webkit2.h>

#include <string>

namespace tovu {

// Every page at `page_pattern` (our own page's addresses) loaded from now on reads visible.
void keep_page_visible(WebKitUserContentManager* content, const std::string& page_pattern);

}  // namespace tovu
