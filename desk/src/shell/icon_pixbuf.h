/*
 * Converts the configuration's RGBA image into an owned GdkPixbuf reference.
 */
#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "config/app_config.h"
#include "shell/gobject_ptr.h"

namespace tovu {

GObjectPtr<GdkPixbuf> pixbuf_of(const RgbaImage& image);

}  // namespace tovu
