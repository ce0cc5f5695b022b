#include "store/request_name.h"

namespace tovu {

std::string numbered_name(const std::string& name, int counter) {
  if (counter == 1) return name;
  constexpr std::string_view kExtension = ".md";
  const bool has_extension = name.ends_with(kExtension) && name.size() > kExtension.size();
  const std::size_t stem = has_extension ? name.size() - kExtension.size() : name.size();
  return name.substr(0, stem) + "-" + std::to_string(counter) + name.substr(stem);
}

}  // namespace tovu
