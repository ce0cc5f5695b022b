#pragma once
// Launch at login: an XDG autostart entry for this executable, rewritten and enabled each start.
#include "config/app_config.h"
#include "store/result.h"

namespace tovu {

Result<void> enable_launch_at_login(const AppConfig& config);

}  // namespace tovu
