/*
 * Produces and installs an XDG autostart entry. autostart_entry_text builds an enabled [Desktop
 * Entry] with an escaped name and an Exec value from desktop_exec_line, which quotes each argument
 * and then escapes the joined line. write_autostart_entry writes the text to a hidden temporary
 * file beside the target and renames it over the target, so an existing entry is only ever
 * replaced by a complete one.
 */
#include "config/autostart_entry.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace tovu {
namespace {

// Quoting of one argument: inside double quotes, ", `, $ and \ take a backslash; a literal
// percent sign is doubled so it is not read as a field code.
std::string quote_argument(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// The string escapes of a key file value, applied after the argument quoting.
std::string escape_value(const std::string& value) {
  std::string escaped;
  for (char c : value) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string desktop_exec_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& arg : argv) {
    if (!line.empty()) line += ' ';
    line += quote_argument(arg);
  }
  // Quoting comes first and escaping second, so a backslash is doubled twice: the argument a\b
  // becomes "a\\b" after quoting and "a\\\\b" here.
  return escape_value(line);
}

std::string autostart_entry_text(const std::string& name, const std::vector<std::string>& argv) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + escape_value(name) + "\n"
         "Exec=" + desktop_exec_line(argv) + "\n"
         "Terminal=false\n"
         "Hidden=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Result<void> write_autostart_entry(const std::string& config_home, const std::string& identifier,
                                   const std::string& text) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(config_home) / "autostart";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  const fs::path target = folder / (identifier + ".desktop");
  const fs::path temp = folder / ("." + identifier + ".desktop.tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot write " + temp.string());
    out << text;
    out.close();
    if (!out) return fail("cannot write " + temp.string());
  }
  // The rename stays within one folder and replaces any existing entry. When it fails, the
  // temporary file is removed and the fixed message is returned.
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return fail("cannot replace " + target.string());
  }
  return {};
}

}  // namespace tovu
