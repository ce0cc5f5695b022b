/*
 * Builds the exact rejection texts the page sees and implements ArgumentReader. Its typed getters
 * all go through value(), which refuses raw byte payloads, missing keys and values nested too
 * deep. Every failure, including later type or conversion errors, is wrapped by refuse into the
 * "invalid args" text that names the key and the command. The reader keeps only a view of the
 * command name and a reference to the arguments, so both must outlive it.
 */
#include "commands/arguments.h"

#include <variant>

#include "store/json_depth.h"

namespace tovu {

std::string missing_key_text(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" missing required key ").append(key);
  return text;
}

std::string raw_payload_text(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" expected a value for key ").append(key);
  text.append(" but the IPC call used a bytes payload");
  return text;
}

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

ArgumentReader::ArgumentReader(std::string_view command, const CallArguments& arguments)
    : command_(command), arguments_(arguments) {}

Error ArgumentReader::refuse(std::string_view key, std::string_view reason) const {
  return fail(invalid_args_text(key, command_, reason));
}

// A bytes payload is refused before any lookup. Arguments that are not an object fall through to
// the same missing-key text as an absent key. The returned pointer points into the caller's
// arguments.
Result<const Json*> ArgumentReader::value(std::string_view key) const {
  if (std::holds_alternative<RawPayload>(arguments_)) {
    return refuse(key, raw_payload_text(command_, key));
  }
  const Json& object = std::get<Json>(arguments_);
  // Anything but an object holds no keys at all.
  if (object.is_object()) {
    auto found = object.find(key);
    if (found != object.end()) {
      // Refused before anything reads, describes or copies it: each of those recurses.
      if (exceeds_depth_limit(*found)) return refuse(key, kRecursionLimitText);
      return &*found;
    }
  }
  // For key "root" of list_tasks the page sees "invalid args `root` for command `list_tasks`:
  // command list_tasks missing required key root".
  return refuse(key, missing_key_text(command_, key));
}

Result<std::string> ArgumentReader::text(std::string_view key) const {
  auto found = value(key);
  if (!found) return std::move(found).take_error();
  const Json& json = **found;
  if (!json.is_string()) return refuse(key, invalid_type_text(json, "a string"));
  return json.get<std::string>();
}

Result<Task> ArgumentReader::task(std::string_view key) const {
  auto found = value(key);
  if (!found) return std::move(found).take_error();
  auto task = task_from_json_value(**found);
  if (!task) return refuse(key, task.error());
  return task;
}

Result<std::vector<Member>> ArgumentReader::members(std::string_view key) const {
  auto found = value(key);
  if (!found) return std::move(found).take_error();
  const Json& json = **found;
  // The array check is done here so that a non-array gets the type text; members_from_json_array's
  // own errors become the reason instead.
  if (!json.is_array()) return refuse(key, invalid_type_text(json, "a sequence"));
  auto members = members_from_json_array(json);
  if (!members) return refuse(key, members.error());
  return members;
}

}  // namespace tovu
