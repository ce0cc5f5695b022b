#include "shell/shell.h"

#include "config/command_line.h"
#include "shell/icon_pixbuf.h"
#include "shell/launch_at_login.h"

namespace tovu {

Shell::Shell(AppConfig config, ShellOptions options)
    : config_(std::move(config)),
      options_(std::move(options)),
      notifications_(config_.product_name),
      facilities_{dialogs_, notifications_, runtime_},
      bridge_(config_, facilities_) {}

Shell::~Shell() {
  tray_.reset();
  window_.reset();
}

Result<int> Shell::run() {
  if (config_.default_window_icon) {
    if (auto icon = pixbuf_of(*config_.default_window_icon)) gtk_window_set_default_icon(icon.get());
  }
  window_ = std::make_unique<MainWindow>(config_, bridge_, options_.extra_page_script,
                                         options_.early_page_script,
                                         options_.start_uri);
  if (auto setup = setup_app(); !setup) return std::move(setup).take_error();
  gtk_main();
  return exit_code_;
}

Result<void> Shell::setup_app() {
  // Launch at login is re-registered on every start; a failure is not the user's concern.
  (void)enable_launch_at_login(config_);
  auto tray = Tray::build(config_, TrayHandlers{
                                       .show_main_window =
                                           [this](guint32 time, const std::string& startup_id) {
                                             show_main_window(time, startup_id);
                                       },
                                       .quit = [this] { exit(0); },
                                       .hosted_changed = [this](bool hosted) {
                                         if (window_) window_->set_tray_hosted(hosted);
                                       },
                                   });
  if (!tray) return std::move(tray).take_error();
  tray_ = std::move(tray).value();
  // The minimised start comes after the tray: it hides the window where a tray shows the icon
  // that brings it back, and minimises it where none does.
  if (started_minimized(options_.args) && window_) window_->start_minimized();
  return {};
}

void Shell::show_main_window(guint32 event_time, const std::string& startup_id) {
  if (window_) window_->show_and_focus(event_time, startup_id);
}

void Shell::exit(int code) {
  exit_code_ = code;
  gtk_main_quit();
}

}  // namespace tovu
