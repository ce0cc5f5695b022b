// Start-up: the built-in configuration on a thread of its own, then the shell and its event loop.
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "shell/display_problem.h"
#include "shell/shell.h"

#ifdef TOVU_TEST_HOOKS
#include "shell/test_hooks.h"
#endif

namespace {

constexpr int kStartFailure = 101;
constexpr std::size_t kConfigStack = 8 * 1024 * 1024;

[[noreturn]] void fail_start(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(kStartFailure);
}

// The configuration is large; it is built on a thread with a stack big enough for it.
tovu::AppConfig build_config_on_own_thread() {
  struct Work {
    std::optional<tovu::Result<tovu::AppConfig>> result;
  } work;
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0 &&
                 pthread_attr_setstacksize(&attr, kConfigStack) == 0 &&
                 pthread_create(
                     &thread, &attr,
                     [](void* data) -> void* {
                       static_cast<Work*>(data)->result.emplace(tovu::build_app_config());
                       return nullptr;
                     },
                     &work) == 0;
  pthread_attr_destroy(&attr);
  if (!started) fail_start("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!work.result || !*work.result) {
    fail_start("failed to build the application configuration: " +
               (work.result ? work.result->error() : std::string("no result")));
  }
  return std::move(*work.result).value();
}

}  // namespace

int main(int argc, char** argv) {
  // Every message of the program, its debug trace too, goes to its standard error.
  g_log_writer_default_set_use_stderr(TRUE);
  tovu::ShellOptions options;
  options.args.assign(argv, argv + argc);
#ifdef TOVU_TEST_HOOKS
  options.extra_page_script = tovu::test_page_script();
  options.early_page_script = tovu::test_early_page_script();
  options.start_uri = tovu::test_remote_uri();
#endif

  tovu::AppConfig config = build_config_on_own_thread();

  // The program's name is its menu entry's, so that desktops match its windows (the Wayland app
  // id, the X11 class) to the entry and its icon.
  g_set_prgname(config.identifier.c_str());
  // GTK is not given the command line: the program looks at no option but --minimized.
  if (!gtk_init_check(nullptr, nullptr)) {
    fail_start("error while running " + config.product_name + ": " + tovu::display_problem());
  }
  gdk_set_program_class(config.identifier.c_str());
  g_set_application_name(config.product_name.c_str());

  tovu::Shell shell(std::move(config), std::move(options));
  auto code = shell.run();
  if (!code) {
    fail_start("Failed to setup app: error encountered during setup hook: " + code.error());
  }
  return *code;
}
