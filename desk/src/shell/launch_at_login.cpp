/*
 * Resolves the running executable through /proc/self/exe and appends the configured launch
 * arguments. It then writes the autostart entry, named by the identifier, under the user's
 * configuration folder.
 */
#include "shell/launch_at_login.h"

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "config/autostart_entry.h"

namespace tovu {

Result<void> enable_launch_at_login(const AppConfig& config) {
  std::error_code ec;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(ec.message());
  std::vector<std::string> argv{executable.string()};
  argv.insert(argv.end(), config.launch_args.begin(), config.launch_args.end());
  return write_autostart_entry(g_get_user_config_dir(), config.identifier,
                               autostart_entry_text(config.product_name, argv));
}

}  // namespace tovu
