#pragma once
// The commands of the shell's facilities, as the page would name them: "<facility>.<command>".
#include <span>
#include <string>
#include <string_view>

namespace tovu {

struct FacilityCommands {
  std::string_view facility;
  // One of the nine core facilities, whose default sets together form the core group's.
  bool core = false;
  // The facility's default permission set: the commands it allows unless told otherwise.
  std::span<const std::string_view> by_default;
  // Held by the facility but outside its default set.
  std::span<const std::string_view> withheld;
};

// Every facility of the shell, core facilities first.
std::span<const FacilityCommands> shell_facilities();

// "window" and "is_visible" -> "window.is_visible"
std::string facility_command_name(std::string_view facility, std::string_view command);

}  // namespace tovu
