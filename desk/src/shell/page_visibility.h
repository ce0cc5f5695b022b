#pragma once
// The page's visibility as the program decides it. The web view makes a page hidden while its
// window is hidden or minimised, which stops the page's poll and with it every notification. While
// the program keeps the window put away (in the tray, or minimised for want of one), our own script
// in the page makes it read "visible" and holds back the view's own visibility changes; otherwise
// the page reads what the view says. The view stays in its window: nothing is re-created.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace tovu {

class PageVisibility {
 public:
  // `page_pattern` names the addresses of our own page, the only one that gets the script.
  PageVisibility(WebKitUserContentManager* content, WebKitWebView* view, std::string page_pattern);
  PageVisibility(const PageVisibility&) = delete;
  PageVisibility& operator=(const PageVisibility&) = delete;
  ~PageVisibility() = default;

  // Kept: the page reads visible whatever the view says. Released: the page reads the view's own
  // state again, once the view says visible (so a window being shown never reads hidden between).
  // A page loaded later starts in the state last set.
  void keep_visible(bool keep);

 private:
  void install_script();

  WebKitUserContentManager* content_;  // not ours: the view's
  WebKitWebView* view_;                // not ours
  std::string page_pattern_;
  bool kept_ = false;
  struct ScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
  };
  std::unique_ptr<WebKitUserScript, ScriptUnref> script_;  // the script a page gets at its start
};

// The script that holds the page's visibility, starting kept or not.
std::string page_visibility_script(bool kept);

}  // namespace tovu
