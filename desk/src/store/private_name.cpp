/*
 * Builds and recognizes the store's private entry names: prefix, random hex digits, a dot, then
 * the kind. The kind check also needs the dot right before the kind and something after the
 * prefix.
 */
#include "store/private_name.h"

#include <cstdio>
#include <random>

namespace tovu {

namespace {

constexpr std::string_view kPrefix = ".tovu-";

}  // namespace

std::string private_name(std::string_view kind) {
  std::random_device random;
  char digits[17];
  // The digits plus the terminating null fill the 17 bytes, and snprintf truncates rather than
  // overflows.
  std::snprintf(digits, sizeof digits, "%08x%08x", random(), random());
  return std::string(kPrefix) + digits + "." + std::string(kind);
}

bool is_private_name(std::string_view name, std::string_view kind) {
  return name.starts_with(kPrefix) && name.size() > kPrefix.size() + 1 + kind.size() &&
         name.ends_with(kind) && name[name.size() - kind.size() - 1] == '.';
}

bool is_private_name(std::string_view name) { return name.starts_with(kPrefix); }

}  // namespace tovu
