#pragma once
// Reads a command's arguments by key, with the exact texts the page sees when one is refused.
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.h"
#include "store/json_forms.h"
#include "store/records.h"
#include "store/result.h"

namespace tovu {

// "command <command> missing required key <key>"
std::string missing_key_text(std::string_view command, std::string_view key);
// "command <command> expected a value for key <key> but the IPC call used a bytes payload"
std::string raw_payload_text(std::string_view command, std::string_view key);
// "invalid args `<key>` for command `<command>`: <reason>"
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);

// The arguments of one call. Every failure is already the call's whole failure text. A value
// nested as deep as the JSON readers refuse is refused with "recursion limit exceeded" before
// it is read.
class ArgumentReader {
 public:
  ArgumentReader(std::string_view command, const CallArguments& arguments);

  // A JSON string, taken unchanged.
  Result<std::string> text(std::string_view key) const;
  // A Task in object or array form.
  Result<Task> task(std::string_view key) const;
  // A JSON array of members in object or array form.
  Result<std::vector<Member>> members(std::string_view key) const;

 private:
  Result<const Json*> value(std::string_view key) const;
  Error refuse(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  const CallArguments& arguments_;
};

}  // namespace tovu
