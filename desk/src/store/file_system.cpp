/*
 * Path helpers for the store. Each one rejects a path holding a NUL byte before any POSIX call
 * sees it and turns a failed call's errno into the store's error text. create_folders builds
 * missing folders parent first: on ENOENT it recurses through parent_of and then retries its own
 * mkdir.
 */
#include "store/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/io_error.h"
#include "store/unique_fd.h"

namespace tovu {

namespace {

bool is_folder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The parent with trailing and doubled separators dropped, e.g. "a/b//" gives "a", "/a" gives "/",
// and "a" gives "" (no parent); "/" gives itself, which create_folders checks for so it does not
// recurse forever.
std::string parent_of(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;  // trailing separators
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return "";
  std::size_t parent_end = slash;
  while (parent_end > 0 && path[parent_end - 1] == '/') --parent_end;
  return parent_end == 0 ? "/" : path.substr(0, parent_end);
}

}  // namespace

std::string join_path(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string path(dir);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

Result<void> check_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail(std::string(kNulInPathText));
  return {};
}

bool path_exists(const std::string& path) {
  struct stat info;
  return check_path(path).ok() && ::stat(path.c_str(), &info) == 0;
}

Result<void> create_folders(const std::string& path) {
  if (auto checked = check_path(path); !checked) return checked;
  if (path.empty()) return {};
  // The 0777 mode is narrowed by the process umask.
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int error = errno;
  if (error == ENOENT) {
    const std::string parent = parent_of(path);
    if (!parent.empty() && parent != path) {
      if (auto made = create_folders(parent); !made) return made;
      if (::mkdir(path.c_str(), 0777) == 0) return {};
      error = errno;
    }
  }
  // Also covers EEXIST, so only an existing non-folder, or a real failure, returns the saved
  // errno.
  if (is_folder(path)) return {};  // already there, or made by someone else meanwhile
  return io_error(error);
}

Result<UniqueFd> open_folder(const std::string& path) {
  if (auto checked = check_path(path); !checked) return std::move(checked).take_error();
  // O_PATH gives a handle usable only as the base of *at calls, not for reading; an empty path
  // opens the current directory.
  UniqueFd folder(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return io_error(errno);
  return folder;
}

}  // namespace tovu
