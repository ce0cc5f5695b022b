/*
 * Writes whole files so that a reader only ever sees the old text or the new one under the final
 * name. TempFile::write_in creates a uniquely named file in the folder, sets its bits and group,
 * writes and syncs the text, and then records its metadata. place renames the file over the
 * target, and place_new puts it only where no entry exists, trying three ways of non-replacing
 * rename in turn. Until it is placed, the temp file holds a lock through a duplicate descriptor,
 * and its destructor unlinks it.
 */
#include "store/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/file_system.h"
#include "store/io_error.h"
#include "store/leftovers.h"
#include "store/private_name.h"
#include "store/shared_folder.h"

namespace tovu {

namespace {

// Loops because write may put only part of the text, and retries after a signal. It answers 0 on
// success or the errno of the first real failure.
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

}  // namespace

namespace no_replace {

// EPERM counts as missing support here, so that a refused way falls through to the next one
// instead of ending the placement.
bool lacks_support(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
         error == EPERM;
}

int rename_no_replace(int from_folder, const std::string& from, int to_folder,
                      const std::string& to) {
  if (::renameat2(from_folder, from.c_str(), to_folder, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  return errno;
}

int link_then_unlink(int from_folder, const std::string& from, int to_folder,
                     const std::string& to) {
  // linkat fails with EEXIST when the target name exists, which is what makes this way
  // non-replacing.
  if (::linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) != 0) return errno;
  ::unlinkat(from_folder, from.c_str(), 0);
  return 0;
}

int claim_then_rename(int from_folder, const std::string& from, int to_folder,
                      const std::string& to) {
  // O_EXCL reserves the name, so the rename below only ever replaces this empty claim. If the
  // rename fails, the claim is removed again.
  const int claim =
      ::openat(to_folder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (claim < 0) return errno;
  ::close(claim);
  if (::renameat(from_folder, from.c_str(), to_folder, to.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(to_folder, to.c_str(), 0);
    return error;
  }
  return 0;
}

}  // namespace no_replace

int place_without_replacing(int from_folder, const std::string& from, int to_folder,
                            const std::string& to) {
  using no_replace::lacks_support;
  // Each way runs only if the one before reported missing support. For example, EINVAL from
  // renameat2 leads to linkat, and EPERM from that leads to the claim. Any other answer, EEXIST
  // included, is returned as it stands.
  int error = no_replace::rename_no_replace(from_folder, from, to_folder, to);
  if (lacks_support(error)) error = no_replace::link_then_unlink(from_folder, from, to_folder, to);
  if (lacks_support(error)) error = no_replace::claim_then_rename(from_folder, from, to_folder, to);
  return error;
}

Result<TempFile> TempFile::write(const HeldFolder& folder, std::string_view text,
                                 const struct stat* replacing) {
  // The duplicated descriptor becomes the TempFile's own, so the caller's HeldFolder stays open
  // and usable.
  UniqueFd copy(::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return io_error(errno);
  return write_in(HeldFolder{std::move(copy), folder.path}, text, replacing);
}

Result<TempFile> TempFile::write_in(HeldFolder folder, std::string_view text,
                                    const struct stat* replacing) {
  if (auto size = check_file_size(text.size()); !size) return std::move(size).take_error();
  // Only a regular file passes on its bits. A link or other entry given as `replacing` leaves the
  // new file shared as its folder is.
  const bool takes_over = replacing != nullptr && S_ISREG(replacing->st_mode);
  struct stat folder_info;
  if (::fstat(folder.fd.get(), &folder_info) != 0) return io_error(errno);
  // A new file is shared as its folder is (see share_file_like_folder), one that takes over a
  // file's bits starts private, so no one opens it before they are set.
  const mode_t first_mode = takes_over ? 0600 : 0666;
  // A name clash retries with a fresh private name, up to 17 names in all (attempts 0 to 16),
  // before the EEXIST is returned.
  for (int attempt = 0;; ++attempt) {
    std::string name = private_name("tmp");
    UniqueFd file(::openat(folder.fd.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           first_mode));
    if (!file.valid()) {
      if (errno == EEXIST && attempt < 16) continue;
      return io_error(errno);
    }
    // The TempFile exists before anything is written, so every error return below unlinks the
    // half-made file through its destructor.
    TempFile temp(std::move(folder), std::move(name));
    // Locked through a copy, which stays open once the file is written.
    (void)lock_for_this_call(file.get());
    temp.lock_ = UniqueFd(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    int error = 0;
    if (takes_over) {
      // The group first: changing it may clear permission bits. A writer outside that group
      // gives it the folder's, where they may.
      if (::fchown(file.get(), static_cast<uid_t>(-1), replacing->st_gid) != 0) {
        (void)::fchown(file.get(), static_cast<uid_t>(-1), folder_info.st_gid);
      }
      // The mask keeps only the permission bits and drops setuid, setgid and sticky.
      if (::fchmod(file.get(), replacing->st_mode & 0777) != 0) error = errno;
    } else {
      error = share_file_like_folder(file.get(), folder_info);
    }
    if (error == 0) error = write_all(file.get(), text);
    // The data is synced before the file can be renamed into place, so the final name never points
    // at text that is not yet on disk.
    if (error == 0 && ::fdatasync(file.get()) != 0) error = errno;
    if (error == 0 && ::fstat(file.get(), &temp.info_) != 0) error = errno;
    // A close error is reported only when no earlier step failed.
    if (const int closed = file.close(); error == 0) error = closed;
    if (error != 0) return io_error(error);
    return temp;
  }
}

TempFile::TempFile(TempFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      lock_(std::move(other.lock_)),
      info_(other.info_) {
  // With an empty name, the moved-from object's destructor unlinks nothing.
  other.name_.clear();
}

TempFile::~TempFile() {
  if (!name_.empty()) ::unlinkat(folder_.fd.get(), name_.c_str(), 0);
}

std::string TempFile::path() const { return join_path(folder_.path, name_); }

Result<void> TempFile::place(const std::string& name) {
  if (auto checked = check_path(name); !checked) return checked;
  // Both names are in the one held folder, and renameat replaces any file already at `name`.
  if (::renameat(folder_.fd.get(), name_.c_str(), folder_.fd.get(), name.c_str()) != 0) {
    return io_error(errno);
  }
  // Cleared so the destructor leaves the placed file alone. Closing the lock then releases it for
  // other calls.
  name_.clear();
  lock_.close();
  return {};
}

Result<bool> TempFile::place_new(const std::string& name) {
  if (auto checked = check_path(name); !checked) return std::move(checked).take_error();
  const int error = place_without_replacing(folder_.fd.get(), name_, name);
  // On EEXIST the temp file is still held, so a later place_new can try another name, or the
  // destructor removes it.
  if (error == EEXIST) return false;
  if (error != 0) return io_error(error);
  name_.clear();
  lock_.close();
  return true;
}

Result<void> write_file_atomic(const HeldFolder& folder, std::string_view name,
                               std::string_view text, const struct stat* stands_in_for) {
  // find_replace_target decides the folder and name actually written, which can be a link's
  // target. The replaced file's metadata takes precedence over `stands_in_for`.
  auto target = find_replace_target(folder, name);
  if (!target) return std::move(target).take_error();
  auto temp = TempFile::write_in(std::move(target->folder), text,
                                 target->replaced ? &*target->replaced : stands_in_for);
  if (!temp) return std::move(temp).take_error();
  return temp->place(target->name);
}

}  // namespace tovu
