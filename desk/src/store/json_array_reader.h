#pragma once
// Reads JSON text that must hold one array (of values of any kind). A failure's text says what
// went wrong and where: "<what went wrong> at line L column C".
#include <string_view>

#include "store/json_forms.h"
#include "store/result.h"

namespace tovu {

// JSON white space may surround the array; nothing else may. A repeated key keeps its last value.
Result<Json> read_json_array(std::string_view text);

}  // namespace tovu
