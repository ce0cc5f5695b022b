#pragma once
// The request file format: a fixed writer layout and a lenient reader.
#include <optional>
#include <string>
#include <string_view>

#include "store/records.h"

namespace tovu {

std::string quote_value(std::string_view text);
std::string render_task(const Task& task);
// None when the text is no request file.
std::optional<Task> parse_task(std::string_view text, std::string_view relative_path);

}  // namespace tovu
