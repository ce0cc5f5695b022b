/*
 * Derives the counter-th candidate name by putting "-N" before a trailing ".md" (a bare ".md"
 * counts as stem), cutting the stem to fit NAME_MAX without splitting UTF-8 characters.
 */
#include "store/request_name.h"

#include <climits>
#include <string_view>

namespace tovu {

namespace {

bool continues_a_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string numbered_name(const std::string& name, int counter) {
  if (counter == 1) return name;
  constexpr std::string_view kExtension = ".md";
  const bool has_extension = name.ends_with(kExtension) && name.size() > kExtension.size();
  const std::size_t stem_end = has_extension ? name.size() - kExtension.size() : name.size();
  const std::string tail = "-" + std::to_string(counter) + name.substr(stem_end);
  std::size_t stem = stem_end;
  if (stem + tail.size() > NAME_MAX) {
    // With NAME_MAX 255 and tail "-12.md" (6 bytes), a longer stem is cut to 249 bytes.
    stem = NAME_MAX > tail.size() ? NAME_MAX - tail.size() : 0;
    while (stem > 0 && continues_a_character(name[stem])) --stem;
  }
  return name.substr(0, stem) + tail;
}

}  // namespace tovu
