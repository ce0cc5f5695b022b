#pragma once
// The window `main`: a GTK window hosting the web view that shows the embedded page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "config/app_config.h"
#include "shell/command_bridge.h"
#include "shell/gobject_ptr.h"
#include "shell/page_recovery.h"
#include "shell/run_memory.h"

namespace tovu {

class MainWindow {
 public:
  // Creates the window (visible when the configuration says so) and starts loading the page.
  // `extra_script`, when not empty, is added to our own page after the bridge, and `early_script`
  // before the page's own script runs. `start_uri`, when not empty, is opened in place of our page
  // and its origin is admitted too (tests only).
  MainWindow(const AppConfig& config, CommandBridge& bridge, const std::string& extra_script,
             const std::string& early_script, const std::string& start_uri);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  const std::string& label() const { return label_; }
  // `startup_id`, when not empty, is the desktop's token for the window to take the focus with.
  void show_and_focus(guint32 event_time, const std::string& startup_id = {});
  void hide();
  WebKitWebView* view() const { return view_; }

  // Whether a tray shows the icon that brings the window back (told by the tray on each change).
  // A window that the program minimised for want of a tray goes into the tray that shows up.
  void set_tray_hosted(bool hosted);
  // Closing: into the tray where a tray shows our icon, else minimised, so that the window stays
  // within the user's reach.
  void put_away();
  // The minimised start: as closing, but where no tray shows the icon yet, the window waits
  // hidden a few seconds for one (a panel starting with the session) before it is minimised.
  void start_minimized();

 private:
  static gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  bool is_own_address(const char* uri) const;
  void minimize();
  // Waits hidden a few seconds for a tray to show the icon, then puts the window away.
  void wait_for_tray();

  const AppConfig& config_;
  std::string label_;
  std::string admitted_origin_;  // a second origin the view may show; empty in the product
  bool tray_hosted_ = false;
  guint tray_wait_ = 0;  // a hidden window waiting for a tray
  bool minimized_by_program_ = false;  // until the window is shown or restored again
  GObjectPtr<WebKitWebContext> context_;
  GtkWidget* window_ = nullptr;  // owned by GTK as a toplevel; destroyed in the destructor
  WebKitWebView* view_ = nullptr;
  std::optional<PageRecovery> recovery_;
  std::optional<RunMemory> memory_;
};

// The folder that keeps the web view's data (local storage included) for `identifier`.
std::string web_data_folder(const std::string& identifier);

}  // namespace tovu
