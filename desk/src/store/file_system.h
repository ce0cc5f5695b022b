#pragma once
// The few steps the store takes on paths outside a root's own entries (what lies inside a root is
// opened by root_files.h), each answering the failed step's error text.
#include <string>
#include <string_view>

#include "store/result.h"
#include "store/unique_fd.h"

namespace tovu {

// `dir` and `name` joined by one "/"; an empty `dir` gives `name` alone.
std::string join_path(std::string_view dir, std::string_view name);
// Its metadata can be read (symbolic links followed).
bool path_exists(const std::string& path);
// The folder and every missing parent; an existing folder is fine, an existing file is not.
Result<void> create_folders(const std::string& path);
// The folder held open, for steps on names inside it that must all land in this same folder.
Result<UniqueFd> open_folder(const std::string& path);
// The NUL-byte error when `path` holds one (the system would silently cut the path there).
Result<void> check_path(const std::string& path);

}  // namespace tovu
