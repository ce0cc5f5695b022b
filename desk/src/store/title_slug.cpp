#include <string>
#include <string_view>

#include "store/task_ops.h"
#include "store/unicode_text.h"
#include "store/utf8.h"

namespace tovu {

namespace {
constexpr int kSlugLength = 30;  // characters, not bytes
}

std::string title_slug(std::string_view title) {
  std::string slug;
  std::size_t pos = 0;
  for (int taken = 0; taken < kSlugLength && pos < title.size(); ++taken) {
    const char32_t c = decode_utf8(title, pos);
    // Letters and digits of any script stay; every separator and symbol becomes "_".
    if (c == U'-' || is_unicode_alphanumeric(c)) {
      append_utf8(slug, c);
    } else {
      slug += '_';
    }
  }
  return slug.empty() ? "task" : slug;
}

}  // namespace tovu
