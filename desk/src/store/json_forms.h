#pragma once
// JSON text written for the records, and the readers that turn a parsed JSON value into one.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "store/result.h"

namespace tovu {

using Json = nlohmann::json;

// A JSON string literal: quote, backslash and control characters escaped, everything else as UTF-8.
std::string json_quote(std::string_view text);
// The same, appended to `out`.
void append_json_quoted(std::string& out, std::string_view text);
// The length of json_quote's text, without writing it.
std::size_t json_quoted_size(std::string_view text);

std::string task_to_json(const Task& task);
// The length of task_to_json's text, without writing it.
std::size_t task_json_size(const Task& task);
std::string tasks_to_json(const std::vector<Task>& tasks);
std::string member_to_json(const Member& member);
std::string members_to_json(const std::vector<Member>& members);

// How a refused value is named in error texts: "null", "integer `5`", "string \"x\"", "map", ...
std::string describe_json_value(const Json& value);
// "invalid type: <what>, expected <expected>"
std::string invalid_type_text(const Json& value, std::string_view expected);

Result<Task> task_from_json(const Json& object);
Result<Task> task_from_json_array(const Json& array);
// Object or array form; any other kind is refused as "struct Task".
Result<Task> task_from_json_value(const Json& value);

Result<Member> member_from_json(const Json& object);
Result<Member> member_from_json_array(const Json& array);
Result<Member> member_from_json_value(const Json& value);
Result<std::vector<Member>> members_from_json_array(const Json& array);

}  // namespace tovu
