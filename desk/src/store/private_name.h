#pragma once
// Names of the store's own short-lived entries in a shared folder: they begin with "." and never
// end in ".md", so no listing takes them for requests.
#include <string>
#include <string_view>

namespace tovu {

// ".tovu-", sixteen random hexadecimal digits, "." and `kind`.
std::string private_name(std::string_view kind);

// One of the names above, of that kind.
bool is_private_name(std::string_view name, std::string_view kind);
// One of the names above, of any kind.
bool is_private_name(std::string_view name);

}  // namespace tovu
