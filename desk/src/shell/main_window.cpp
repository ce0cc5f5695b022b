#include "shell/main_window.h"

#include <string_view>

#include "shell/page_scheme.h"
#include "shell/page_visibility.h"
#include "shell/user_script.h"
#include "shell/web_process_settings.h"

namespace tovu {
namespace {

// How long a hidden window waits for a tray to show its icon before it is minimised instead.
constexpr guint kTrayWaitSeconds = 5;

bool opens_in_browser(const char* uri) {
  if (uri == nullptr) return false;
  GCharPtr scheme(g_uri_parse_scheme(uri));
  if (!scheme) return false;
  const std::string_view s = scheme.get();
  return s == "http" || s == "https" || s == "mailto";
}

// Links that ask for a new window go to the user's browser, and only web and mail addresses.
void open_in_browser(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!opens_in_browser(uri)) return;
  g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
}

GObjectPtr<WebKitWebContext> make_context(const AppConfig& config) {
  const std::string data = web_data_folder(config.identifier);
  const std::string cache = data + "/cache";
  auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                       "base-cache-directory", cache.c_str(),
                                                       nullptr));
  auto context = adopt(WEBKIT_WEB_CONTEXT(g_object_new(
      WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(), "memory-pressure-settings",
      web_process_memory().get(), nullptr)));
  register_page_scheme(context.get(), config);
  return context;
}

}  // namespace

std::string web_data_folder(const std::string& identifier) {
  GCharPtr path(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  return path.get();
}

MainWindow::MainWindow(const AppConfig& config, CommandBridge& bridge,
                       const std::string& extra_script, const std::string& early_script,
                       const std::string& start_uri)
    : config_(config),
      label_(config.main_window.label),
      admitted_origin_(start_uri.empty() ? std::string() : origin_of(start_uri.c_str())),
      context_(make_context(config)) {
  const WindowConfig& wc = config.main_window;
  auto content = adopt(webkit_user_content_manager_new());
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                       "user-content-manager", content.get(), nullptr));
  bridge.attach(content.get(), view_, label_);
  const std::string pattern = config.page_origin() + "/*";  // our own page's addresses
  keep_page_visible(content.get(), pattern);
  const std::string page_uri = start_uri.empty() ? config.page_url() : start_uri;
  recovery_.emplace(view_, page_uri);
  memory_.emplace(content.get(), view_, config.page_origin(),
                  [this](bool with_storage) { recovery_->page_ready(with_storage); });
  if (!early_script.empty()) {
    add_page_script(content.get(), early_script, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                    pattern);
  }
  if (!extra_script.empty()) {
    add_page_script(content.get(), extra_script, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                    pattern);
  }

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  keep_timers_on_time(settings);
  // Keyboard zoom: WebKitGTK binds no zoom keys of its own, so nothing is switched on here.

  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), wc.width, wc.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), wc.resizable);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), wc.focused);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);

  webkit_web_view_load_uri(view_, page_uri.c_str());
  gtk_widget_show(GTK_WIDGET(view_));
  if (wc.visible) gtk_widget_show(window_);
  if (wc.focused) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

MainWindow::~MainWindow() {
  memory_.reset();  // before the view goes
  recovery_.reset();
  if (tray_wait_ != 0) g_source_remove(tray_wait_);
  if (window_) gtk_widget_destroy(window_);
}

void MainWindow::show_and_focus(guint32 event_time, const std::string& startup_id) {
  minimized_by_program_ = false;
  gtk_widget_show(window_);
  if (!startup_id.empty()) gtk_window_set_startup_id(GTK_WINDOW(window_), startup_id.c_str());
  gtk_window_present_with_time(GTK_WINDOW(window_), event_time);
  recovery_->window_shown();
}

void MainWindow::hide() {
  minimized_by_program_ = false;
  gtk_widget_hide(window_);
  // A window hidden while minimised would come back minimised.
  gtk_window_deiconify(GTK_WINDOW(window_));
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const bool iconified = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  const bool withdrawn = event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN;
  // Restored by the user (from a task bar, say): no longer the program's doing, and the window is
  // back in the user's sight.
  if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && !iconified && !withdrawn) {
    window->minimized_by_program_ = false;
    window->recovery_->window_shown();
  }
  g_debug("window: %s%s", iconified ? "minimised" : "not minimised", withdrawn ? ", withdrawn" : "");
  return FALSE;
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // Closing never ends the program: the program and the page go on.
  static_cast<MainWindow*>(self)->put_away();
  return TRUE;
}

GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  open_in_browser(action);
  return nullptr;
}

bool MainWindow::is_own_address(const char* uri) const {
  if (uri == nullptr) return false;
  const std::string_view address = uri;
  // Frames without an address of their own share the page's origin.
  if (address == "about:blank" || address == "about:srcdoc") return true;
  const std::string origin = origin_of(uri);
  if (!admitted_origin_.empty() && origin == admitted_origin_) return true;
  return origin == config_.page_origin();
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    open_in_browser(webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    // The view, and every frame in it, stays on our own page.
    if (!window->is_own_address(request ? webkit_uri_request_get_uri(request) : nullptr)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void MainWindow::set_tray_hosted(bool hosted) {
  g_debug("window: %s, %s", hosted ? "a tray shows the icon" : "no tray shows the icon",
          gtk_widget_get_visible(window_) ? "visible" : "hidden");
  tray_hosted_ = hosted;
  if (hosted && tray_wait_ != 0) {
    g_source_remove(tray_wait_);
    tray_wait_ = 0;
    hide();
  } else if (hosted && minimized_by_program_) {
    // Minimised only for want of a tray: into the tray that now shows the icon.
    hide();
  } else if (!hosted && tray_wait_ == 0 && !gtk_widget_get_visible(window_)) {
    // The tray that held the window went away: a panel that restarts brings it back soon, else
    // the window is minimised so that it stays within the user's reach.
    wait_for_tray();
  }
}

void MainWindow::start_minimized() {
  hide();
  if (!tray_hosted_) wait_for_tray();
}

void MainWindow::wait_for_tray() {
  tray_wait_ = g_timeout_add_seconds(kTrayWaitSeconds, +[](gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    window->tray_wait_ = 0;
    window->put_away();
    return G_SOURCE_REMOVE;
  }, this);
}

void MainWindow::put_away() {
  g_debug("window: put away %s", tray_hosted_ ? "into the tray" : "by minimising");
  if (tray_hosted_) {
    hide();
  } else {
    minimize();
  }
}

void MainWindow::minimize() {
  minimized_by_program_ = true;
  GdkWindow* surface = gtk_widget_get_window(window_);
  if (surface && !(gdk_window_get_state(surface) & GDK_WINDOW_STATE_WITHDRAWN)) {
    gtk_window_iconify(GTK_WINDOW(window_));
    return;
  }
  // Not on the screen (the minimised start): an X11 window asks to start minimised before it is
  // shown, while a Wayland compositor takes the request only once the window is there.
  gtk_widget_hide(window_);
  gtk_window_iconify(GTK_WINDOW(window_));
  gtk_widget_show(window_);
  gtk_window_iconify(GTK_WINDOW(window_));
}

}  // namespace tovu
