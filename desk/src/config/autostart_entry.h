#pragma once
// The XDG autostart entry that starts the program at login.
#include <string>
#include <vector>

#include "store/result.h"

namespace tovu {

// The Exec= value: every argument quoted and escaped as desktop entries require.
std::string desktop_exec_line(const std::vector<std::string>& argv);

// The whole .desktop file, enabled.
std::string autostart_entry_text(const std::string& name, const std::vector<std::string>& argv);

// Writes (replacing) <config_home>/autostart/<identifier>.desktop, creating the folder.
Result<void> write_autostart_entry(const std::string& config_home, const std::string& identifier,
                                   const std::string& text);

}  // namespace tovu
