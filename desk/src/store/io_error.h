#pragma once
// Error texts of failed file-system steps, as the page shows them.
#include <string>
#include <string_view>

#include "store/result.h"

namespace tovu {

inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";
inline constexpr std::string_view kNulInPathText = "file name contained an unexpected NUL byte";

// "<system message> (os error N)", e.g. "No such file or directory (os error 2)".
std::string io_error_text(int error_number);
inline Error io_error(int error_number) { return fail(io_error_text(error_number)); }

}  // namespace tovu
