#include "store/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "store/io_error.h"
#include "store/unique_fd.h"
#include "store/utf8.h"

namespace tovu {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool is_folder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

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
  if (is_folder(path)) return {};  // already there, or made by someone else meanwhile
  return io_error(error);
}

Result<std::vector<std::string>> list_folder(const std::string& path) {
  if (auto checked = check_path(path); !checked) return std::move(checked).take_error();
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
  if (!dir) return io_error(errno);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return io_error(errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  return names;
}

Result<UniqueFd> open_folder(const std::string& path) {
  if (auto checked = check_path(path); !checked) return std::move(checked).take_error();
  UniqueFd folder(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return io_error(errno);
  return folder;
}

Result<void> read_text_file_into(const std::string& path, std::string& text) {
  if (auto checked = check_path(path); !checked) return checked;
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return io_error(errno);

  // Room for exactly the file as it is now, so that storage reused from a larger file costs
  // nothing, and one byte more, so that end of file shows without growing. A file that grows
  // meanwhile, or one whose size the system does not know, is read on to its end.
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return io_error(errno);
  constexpr std::size_t kUnknownSizeRoom = 4096;
  text.resize(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1
                                     : kUnknownSizeRoom);
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) text.resize(std::max(kUnknownSizeRoom, text.size() * 2));
    const ssize_t got = ::read(file.get(), text.data() + filled, text.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);  // also a file that shrank meanwhile
  if (!is_valid_utf8(text)) return fail(std::string(kInvalidUtf8Text));
  return {};
}

Result<std::string> read_text_file(const std::string& path) {
  std::string text;
  if (auto read = read_text_file_into(path, text); !read) return std::move(read).take_error();
  return text;
}

Result<void> remove_file(const std::string& path) {
  if (auto checked = check_path(path); !checked) return checked;
  if (::unlink(path.c_str()) != 0) return io_error(errno);
  return {};
}

}  // namespace tovu
