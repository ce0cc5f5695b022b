#include "store/io_error.h"

#include <string.h>

namespace tovu {

namespace {

// strerror_r comes in two shapes (GNU returns the text, XSI fills the buffer); take either.
[[maybe_unused]] const char* message_of(const char* gnu_result, const char*) { return gnu_result; }
[[maybe_unused]] const char* message_of(int xsi_result, const char* buffer) {
  return xsi_result == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string io_error_text(int error_number) {
  char buffer[256] = {};
  const char* message = message_of(strerror_r(error_number, buffer, sizeof buffer), buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace tovu
