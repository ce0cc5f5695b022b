/*
 * Wraps copied RGBA pixels in a pixbuf: 8 bits per channel with alpha, and rows of width*4 bytes
 * without padding.
 */
#include "shell/icon_pixbuf.h"

namespace tovu {

GObjectPtr<GdkPixbuf> pixbuf_of(const RgbaImage& image) {
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                image.height, image.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace tovu
