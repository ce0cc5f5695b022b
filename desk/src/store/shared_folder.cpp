#include "store/shared_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "store/atomic_file.h"
#include "store/leftovers.h"
#include "store/private_name.h"

namespace tovu {

namespace {

// Where the user may: a member of the folder's group may give it what they make.
void take_group(int made, const struct stat& parent) {
  (void)::fchown(made, static_cast<uid_t>(-1), parent.st_gid);
}

// The owner's bits stay the user's; set-group-ID stays as the system gave it. The group first:
// changing it may clear permission bits.
int take_parent_bits(int made, const struct stat& parent) {
  take_group(made, parent);
  struct stat info;
  if (::fstat(made, &info) != 0) return errno;
  const mode_t mode = (info.st_mode & (S_ISGID | S_IRWXU)) | (parent.st_mode & (S_IRWXG | S_IRWXO));
  return ::fchmod(made, mode) == 0 ? 0 : errno;
}

UniqueFd open_made(int folder, const std::string& name) {
  return UniqueFd(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

int share_file_like_folder(int file, const struct stat& folder) {
  take_group(file, folder);
  struct stat made;
  if (::fstat(file, &made) != 0) return errno;
  constexpr mode_t kReadBits = S_IRGRP | S_IROTH, kWriteBits = S_IWGRP | S_IWOTH;
  const mode_t mode = (made.st_mode & S_IRWXU) | (folder.st_mode & kReadBits) |
                      (made.st_mode & folder.st_mode & kWriteBits);
  return ::fchmod(file, mode) == 0 ? 0 : errno;
}

int make_private_folder(int folder, const std::string& name, UniqueFd& made) {
  struct stat parent;
  if (::fstat(folder, &parent) != 0) return errno;
  if (::mkdirat(folder, name.c_str(), 0700) != 0) return errno;
  made = open_made(folder, name);
  int error = made.valid() ? 0 : errno;
  if (error == 0 && !lock_for_this_call(made.get())) error = EWOULDBLOCK;
  if (error == 0) error = take_parent_bits(made.get(), parent);
  if (error == 0) return 0;
  made.close();
  ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  return error;
}

int make_folder_like_parent(int folder, const std::string& name) {
  struct stat parent, there;
  if (::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (::fstat(folder, &parent) != 0) return errno;
  // Made under a private name first, so no member finds it before it has the bits.
  const std::string temp = private_name("tmp");
  UniqueFd made;
  int error = make_private_folder(folder, temp, made);
  if (error == 0 &&
      ::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0) {
    error = errno;
    ::unlinkat(folder, temp.c_str(), AT_REMOVEDIR);
  }
  if (error == 0) return 0;
  if (!no_replace::lacks_support(error)) return error;
  if (::mkdirat(folder, name.c_str(), 0777) != 0) return errno;
  made = open_made(folder, name);
  if (!made.valid()) return errno;
  return take_parent_bits(made.get(), parent);
}

}  // namespace tovu
