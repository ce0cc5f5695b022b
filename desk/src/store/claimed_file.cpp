#include "store/claimed_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "store/atomic_file.h"
#include "store/io_error.h"
#include "store/private_name.h"
#include "store/request_identity.h"
#include "store/request_name.h"

namespace tovu {

namespace {

constexpr std::string_view kClaimKind = "claim";

// A link is followed for its metadata alone; one that leads nowhere is itself.
int stat_entry(int folder, const std::string& name, struct stat& info) {
  if (::fstatat(folder, name.c_str(), &info, 0) == 0) return 0;
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

}  // namespace

Result<std::optional<ClaimedFile>> ClaimedFile::take(const HeldFolder& folder,
                                                     const std::string& name) {
  UniqueFd copy(::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return io_error(errno);
  const int fd = copy.get();
  std::string held_as = private_name(kClaimKind);
  if (::renameat(fd, name.c_str(), fd, held_as.c_str()) != 0) {
    if (errno == ENOENT) return std::optional<ClaimedFile>{};
    return io_error(errno);
  }
  struct stat info {};
  (void)stat_entry(fd, held_as, info);
  return std::optional<ClaimedFile>(
      ClaimedFile(HeldFolder{std::move(copy), folder.path}, name, std::move(held_as), info));
}

ClaimedFile::ClaimedFile(ClaimedFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      held_as_(std::move(other.held_as_)),
      info_(other.info_) {
  other.held_as_.clear();
}

ClaimedFile::~ClaimedFile() { put_back(); }

Result<void> ClaimedFile::remove() {
  if (auto removed = remove_file_in(folder_, held_as_); !removed) return removed;
  held_as_.clear();
  return {};
}

ClaimedFile::Taken ClaimedFile::taken_by(const std::string& name, ReadBudget& budget) const {
  struct stat info;
  if (stat_entry(folder_.fd.get(), name, info) == ENOENT) return Taken::kNoLonger;
  // Past the call's bounds a name is taken as another's, and only free names are looked for.
  if (budget.spent()) return Taken::kByAnother;
  std::string mine, there;
  auto read = read_file_if_present(folder_, name, there);
  if (read && !*read) return Taken::kNoLonger;
  const bool same = read && read_file_in(folder_, held_as_, mine) &&
                    budget.spend(there.size() + mine.size()) && same_request(mine, there);
  return same ? Taken::kBySameRequest : Taken::kByAnother;
}

void ClaimedFile::put_back() {
  ReadBudget budget;
  for (int counter = 1; !held_as_.empty(); ++counter) {
    const std::string candidate = numbered_name(name_, counter);
    for (int tries = 0; tries < kMostTriesOfOneName; ++tries) {
      const int error = place_without_replacing(folder_.fd.get(), held_as_, candidate);
      if (error == 0) {
        held_as_.clear();
        return;
      }
      if (error != EEXIST) return;  // nowhere to go: it stays under its private name
      const Taken taken = taken_by(candidate, budget);
      if (taken == Taken::kBySameRequest) {
        (void)remove();
        return;
      }
      if (taken == Taken::kByAnother) break;
    }
  }
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool held_by_a_move(const HeldFolder& folder, const struct stat& file) {
  auto names = list_folder(folder);
  if (!names) return false;
  for (const std::string& name : *names) {
    struct stat info;
    if (is_private_name(name, kClaimKind) && stat_entry(folder.fd.get(), name, info) == 0 &&
        same_file(info, file)) {
      return true;
    }
  }
  return false;
}

}  // namespace tovu
