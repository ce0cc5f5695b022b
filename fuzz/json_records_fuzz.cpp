// The Task and Member JSON readers on arbitrary JSON text, and the writers' text read back.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "store/json_forms.h"

namespace {

using Ordered = nlohmann::ordered_json;

std::optional<Ordered> parse_ordered(std::string_view text) {
  Ordered value = Ordered::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}


// The writers' text is compact JSON in field order: nlohmann writes the same text back.
void check_written(const std::string& written) {
  const auto parsed = parse_ordered(written);
  FUZZ_CHECK(parsed.has_value());
  FUZZ_CHECK(parsed->dump() == written);
}

// Error texts reach the page as JSON strings, so they must be non-empty UTF-8.
template <class T>
void check_refusal(const tovu::Result<T>& result) {
  if (result.ok()) return;
  FUZZ_CHECK(!result.error().empty());
  FUZZ_CHECK(is_utf8(result.error()));
}

void check_task(const tovu::Json& value) {
  const auto task = tovu::task_from_json_value(value);
  check_refusal(task);
  if (!task.ok()) return;
  const std::string written = tovu::task_to_json(*task);
  check_written(written);
  const auto again = tovu::task_from_json_value(tovu::Json::parse(written));
  FUZZ_CHECK(again.ok() && *again == *task);
  const std::string list = tovu::tasks_to_json({*task, *task});
  check_written(list);
}

void check_member(const tovu::Json& value) {
  const auto member = tovu::member_from_json_value(value);
  check_refusal(member);
  if (!member.ok()) return;
  const std::string written = tovu::member_to_json(*member);
  check_written(written);
  const auto again = tovu::member_from_json_value(tovu::Json::parse(written));
  FUZZ_CHECK(again.ok() && *again == *member);
}

void check_members(const tovu::Json& value) {
  if (!value.is_array()) return;
  const auto members = tovu::members_from_json_array(value);
  check_refusal(members);
  if (!members.ok()) return;
  FUZZ_CHECK(members->size() == value.size());
  const std::string written = tovu::members_to_json(*members);
  check_written(written);
  const auto again = tovu::members_from_json_array(tovu::Json::parse(written));
  FUZZ_CHECK(again.ok() && *again == *members);
}

// json_quote of any UTF-8 text is the JSON string nlohmann writes and reads back as that text.
void check_quote(const std::string& text) {
  if (!is_utf8(text)) return;
  const std::string quoted = tovu::json_quote(text);
  FUZZ_CHECK(quoted == nlohmann::json(text).dump());
  FUZZ_CHECK(tovu::Json::parse(quoted).get<std::string>() == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_quote(text);
  const tovu::Json value = tovu::Json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;
  FUZZ_CHECK(!tovu::describe_json_value(value).empty());
  check_task(value);
  check_member(value);
  check_members(value);
  // Each element as a record too, so nested values reach the readers.
  if (value.is_array() || value.is_object()) {
    for (const auto& element : value) {
      check_task(element);
      check_member(element);
    }
  }
  return 0;
}
