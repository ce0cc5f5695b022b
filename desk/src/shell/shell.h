#pragma once
// The running application: window `main`, command bridge, facilities, tray.
#include <memory>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "commands/thread_runtime.h"
#include "config/app_config.h"
#include "shell/command_bridge.h"
#include "shell/folder_dialog.h"
#include "shell/main_window.h"
#include "shell/notifications.h"
#include "shell/tray.h"

namespace tovu {

struct ShellOptions {
  std::vector<std::string> args;  // the command line, program path first
  std::string extra_page_script;  // empty in the product
  std::string early_page_script;  // empty in the product
  std::string start_uri;          // empty in the product: the view opens our own page
};

class Shell {
 public:
  Shell(AppConfig config, ShellOptions options);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  // Runs the event loop: creates the window `main`, runs the set-up hook, then serves events.
  // Answers the exit code, or the set-up hook's failure.
  Result<int> run();

  void show_main_window(guint32 event_time, const std::string& startup_id = {});
  void exit(int code);

 private:
  Result<void> setup_app();

  AppConfig config_;
  ShellOptions options_;
  // Declared first so it is destroyed last: its workers may still be finishing calls that the
  // facilities below answer.
  ThreadRuntime runtime_;
  GtkFolderDialog dialogs_;
  LibnotifyNotifications notifications_;
  Facilities facilities_;
  CommandBridge bridge_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<Tray> tray_;
  int exit_code_ = 0;
};

}  // namespace tovu
