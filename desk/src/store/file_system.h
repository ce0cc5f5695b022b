#pragma once
// The few file-system steps the store takes, each answering the failed step's error text.
#include <string>
#include <string_view>
#include <vector>

#include "store/result.h"
#include "store/unique_fd.h"

namespace tovu {

// `dir` and `name` joined by one "/"; an empty `dir` gives `name` alone.
std::string join_path(std::string_view dir, std::string_view name);
// Its metadata can be read (symbolic links followed).
bool path_exists(const std::string& path);
// The folder and every missing parent; an existing folder is fine, an existing file is not.
Result<void> create_folders(const std::string& path);
// The names in a folder, "." and ".." left out, in the order the system gives them.
Result<std::vector<std::string>> list_folder(const std::string& path);
// The folder held open, for steps on names inside it that must all land in this same folder.
Result<UniqueFd> open_folder(const std::string& path);
// The whole file, which must be valid UTF-8.
Result<std::string> read_text_file(const std::string& path);
// The same into `text`, reusing its storage (for reading many files in a row).
Result<void> read_text_file_into(const std::string& path, std::string& text);
Result<void> remove_file(const std::string& path);
// The NUL-byte error when `path` holds one (the system would silently cut the path there).
Result<void> check_path(const std::string& path);

}  // namespace tovu
