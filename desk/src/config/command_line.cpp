/*
 * Detects the minimised start by an exact match anywhere in the arguments.
 */
#include "config/command_line.h"

#include <algorithm>

namespace tovu {

bool started_minimized(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--minimized") != args.end();
}

}  // namespace tovu
