#include "store/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "store/file_system.h"
#include "store/io_error.h"

namespace tovu {

namespace {

std::string temp_name() {
  std::random_device random;
  char name[40];
  std::snprintf(name, sizeof name, ".tovu-%08x%08x.tmp", random(), random());
  return name;
}

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

bool lacks_support(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
         error == EPERM;
}

}  // namespace

namespace no_replace {

int rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

int link_then_unlink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

int claim_then_rename(const std::string& from, const std::string& to) {
  const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (claim < 0) return errno;
  ::close(claim);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

}  // namespace no_replace

Result<TempFile> TempFile::write(const std::string& folder, std::string_view text) {
  if (auto checked = check_path(folder); !checked) return std::move(checked).take_error();
  for (int attempt = 0;; ++attempt) {
    std::string path = join_path(folder, temp_name());
    // 0666 so the system's umask decides, as for any new file: the folder is shared.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 16) continue;
      return io_error(errno);
    }
    TempFile temp(folder, std::move(path));
    int error = write_all(fd, text);
    if (error == 0 && ::fdatasync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return io_error(error);
    return temp;
  }
}

TempFile::TempFile(TempFile&& other) noexcept
    : folder_(std::move(other.folder_)), path_(std::move(other.path_)) {
  other.path_.clear();
}

TempFile::~TempFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

Result<void> TempFile::place(const std::string& name) {
  const std::string target = join_path(folder_, name);
  if (auto checked = check_path(target); !checked) return checked;
  if (::rename(path_.c_str(), target.c_str()) != 0) return io_error(errno);
  path_.clear();
  return {};
}

Result<bool> TempFile::place_new(const std::string& name) {
  const std::string target = join_path(folder_, name);
  if (auto checked = check_path(target); !checked) return std::move(checked).take_error();
  int error = no_replace::rename_no_replace(path_, target);
  if (lacks_support(error)) error = no_replace::link_then_unlink(path_, target);
  if (lacks_support(error)) error = no_replace::claim_then_rename(path_, target);
  if (error == EEXIST) return false;
  if (error != 0) return io_error(error);
  path_.clear();
  return true;
}

Result<void> write_file_atomic(const std::string& folder, const std::string& name,
                               std::string_view text) {
  auto temp = TempFile::write(folder, text);
  if (!temp) return std::move(temp).take_error();
  return temp->place(name);
}

}  // namespace tovu
