#pragma once
// Serves the embedded page under an origin of our own.
#include <webkit2/webkit2.h>

#include "config/app_config.h"

namespace tovu {

// Registers the page scheme on `context` (secure, so the page gets local storage and the other
// features of a secure context). `config` must outlive the context.
void register_page_scheme(WebKitWebContext* context, const AppConfig& config);

}  // namespace tovu
