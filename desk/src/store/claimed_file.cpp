/*
 * Takes a file out of a shared folder for one call by renaming it into a newly made private
 * folder, the claim, so no other call can act on it while it is held. take makes the claim and
 * moves the named file in. adopt picks up a claim that no live call holds: either locks show no
 * live holder, or locks cannot tell and the claim is stale. A held file is put back by put_back,
 * which is also run by the destructor, under the first free numbered name. If the request is
 * already there, the held file is removed instead. The claim folder is removed afterwards, and
 * that removal only succeeds once it is empty.
 */
#include "store/claimed_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "store/atomic_file.h"
#include "store/file_system.h"
#include "store/io_error.h"
#include "store/leftovers.h"
#include "store/private_name.h"
#include "store/request_identity.h"
#include "store/request_name.h"
#include "store/shared_folder.h"

namespace tovu {

namespace {

// Prefixes the claim folders' private names. held_by_a_move uses it too, to recognize them among
// the folder's entries.
constexpr std::string_view kClaimKind = "claim";
// Private names tried before a claim gives up (each taken, or held by another call).
constexpr int kMostClaimNames = 16;

// A link is followed for its metadata alone; one that leads nowhere is itself.
int stat_entry(int folder, const std::string& name, struct stat& info) {
  // A link that leads nowhere fails the first fstatat, and the second then reports the link
  // itself.
  if (::fstatat(folder, name.c_str(), &info, 0) == 0) return 0;
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// What the entry in the private folder is, a link followed from where its name was.
struct stat claimed_info(int folder, int claim, const std::string& name) {
  struct stat info {};
  // Anything other than a link, or an entry that cannot be read, is answered with its own lstat
  // result, which is all zeros on failure.
  if (::fstatat(claim, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) {
    return info;
  }
  std::string text(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(claim, name.c_str(), text.data(), text.size());
  // A length that fills the whole buffer may be cut short, so in that case the link's own metadata
  // is kept.
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return info;
  text.resize(static_cast<std::size_t>(length));
  (void)stat_entry(folder, text, info);
  return info;
}

Result<HeldFolder> copy_of(const HeldFolder& folder) {
  UniqueFd copy(::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return io_error(errno);
  return HeldFolder{std::move(copy), folder.path};
}

}  // namespace

Result<std::optional<ClaimedFile>> ClaimedFile::take(const HeldFolder& folder,
                                                     const std::string& name) {
  auto held = copy_of(folder);
  if (!held) return std::move(held).take_error();
  const int fd = held->fd.get();
  // EEXIST means the name is taken, and EWOULDBLOCK means another call holds that folder. Both
  // retry with a new name, up to 17 names in all.
  for (int attempt = 0;; ++attempt) {
    std::string claim_name = private_name(kClaimKind);
    UniqueFd claim;
    const int made = make_private_folder(fd, claim_name, claim);
    if (made != 0) {
      if ((made == EEXIST || made == EWOULDBLOCK) && attempt < kMostClaimNames) continue;
      return io_error(made);
    }
    const int claim_fd = claim.get();
    // The file keeps its name inside the claim. ENOENT means it is already gone or another call
    // moved it first, which gives an empty result rather than an error.
    if (::renameat(fd, name.c_str(), claim_fd, name.c_str()) != 0) {
      const int error = errno;
      ::unlinkat(fd, claim_name.c_str(), AT_REMOVEDIR);
      if (error == ENOENT) return std::optional<ClaimedFile>{};
      return io_error(error);
    }
    const struct stat info = claimed_info(fd, claim_fd, name);
    HeldFolder claim_folder{std::move(claim), join_path(folder.path, claim_name)};
    return std::optional<ClaimedFile>(ClaimedFile(std::move(*held), name, std::move(claim_name),
                                                  std::move(claim_folder), info));
  }
}

std::optional<ClaimedFile> ClaimedFile::adopt(const HeldFolder& folder, const std::string& claim) {
  // O_NOFOLLOW refuses a link that carries a claim's name.
  UniqueFd fd(::openat(folder.fd.get(), claim.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  const UsedBy user = used_by(fd.get());
  struct stat held, named;
  // Only the folder still under that name, and not one a live call holds.
  if (user == UsedBy::kLiveCall || ::fstat(fd.get(), &held) != 0 ||
      ::fstatat(folder.fd.get(), claim.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(held, named)) {
    return std::nullopt;
  }
  HeldFolder claim_folder{std::move(fd), join_path(folder.path, claim)};
  // One name is enough. An empty claim is removed only once it is stale, since a call may still be
  // about to move a file into it.
  auto names = list_folder(claim_folder, 1);
  if (!names) return std::nullopt;
  if (names->empty()) {
    if (is_stale(held)) ::unlinkat(folder.fd.get(), claim.c_str(), AT_REMOVEDIR);
    return std::nullopt;
  }
  // Where locks cannot tell, a claim is its call's until it is stale.
  if (user == UsedBy::kUnknown && !is_stale(held)) return std::nullopt;
  auto copy = copy_of(folder);
  if (!copy) return std::nullopt;
  std::string name = std::move(names->front());
  const struct stat info = claimed_info(copy->fd.get(), claim_folder.fd.get(), name);
  return std::optional<ClaimedFile>(
      ClaimedFile(std::move(*copy), std::move(name), claim, std::move(claim_folder), info));
}

// The moved-from object loses its claim name and its hold, so its destructor neither puts anything
// back nor removes the folder.
ClaimedFile::ClaimedFile(ClaimedFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      claim_name_(std::move(other.claim_name_)),
      claim_(std::move(other.claim_)),
      holds_(other.holds_),
      info_(other.info_) {
  other.claim_name_.clear();
  other.holds_ = false;
}

ClaimedFile::~ClaimedFile() {
  if (holds_) {
    // A fresh budget is used for this last put_back, since no caller budget is available here.
    ReadBudget budget;
    (void)put_back(budget);
  }
  // Still locked, so no other call takes it for a dead call's meanwhile. It stays while it
  // holds the file that could not go back.
  if (!claim_name_.empty()) ::unlinkat(folder_.fd.get(), claim_name_.c_str(), AT_REMOVEDIR);
}

bool ClaimedFile::read(std::string& text) const {
  struct stat entry;
  // A link in the claim is refused, so only a file that is not a link is read.
  return ::fstatat(claim_.fd.get(), name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         !S_ISLNK(entry.st_mode) && read_file_in(claim_, name_, text).ok();
}

Result<void> ClaimedFile::remove() {
  if (auto removed = remove_file_in(claim_, name_); !removed) return removed;
  holds_ = false;
  return {};
}

ClaimedFile::Taken ClaimedFile::taken_by(const std::string& name, ReadBudget& budget) const {
  struct stat info;
  // ENOENT means the name has become free, and the caller tries it again.
  if (stat_entry(folder_.fd.get(), name, info) == ENOENT) return Taken::kNoLonger;
  // Past the call's bounds a name is taken as another's, and only free names are looked for.
  if (budget.spent()) return Taken::kByAnother;
  std::string mine, there;
  auto read = read_file_if_present(folder_, name, there);
  // Answers kNoLonger when the read reports the file absent. A failed read, a spent budget or
  // different text all count as another's file.
  if (read && !*read) return Taken::kNoLonger;
  const bool same = read && this->read(mine) &&
                    budget.spend(there.size() + mine.size()) && same_request(mine, there);
  return same ? Taken::kBySameRequest : Taken::kByAnother;
}

bool ClaimedFile::put_back(ReadBudget& budget) {
  // Counter 1 is the first name tried. kNoLonger retries the same name up to kMostTriesOfOneName
  // times, and kByAnother moves on, so if name 1 is another request's, name 2 is tried next.
  for (int counter = 1; holds_; ++counter) {
    const std::string candidate = numbered_name(name_, counter);
    for (int tries = 0; tries < kMostTriesOfOneName; ++tries) {
      const int error =
          place_without_replacing(claim_.fd.get(), name_, folder_.fd.get(), candidate);
      if (error == 0) {
        holds_ = false;
        return true;
      }
      if (error != EEXIST) return false;  // nowhere to go: it stays held
      const Taken taken = taken_by(candidate, budget);
      // The same request already sits under the name, so the held copy is deleted rather than left
      // as a duplicate.
      if (taken == Taken::kBySameRequest) {
        (void)remove();
        return false;
      }
      if (taken == Taken::kByAnother) break;
    }
  }
  return false;
}

bool same_file(const struct stat& a, const struct stat& b) {
  // Device and inode together identify a file, whatever name or link leads to it.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reports whether any claim folder in `folder` holds an entry named `name` that is the same file
// as `file`, links followed. This shows that the file is held by a move, not removed.
bool held_by_a_move(const HeldFolder& folder, const std::string& name, const struct stat& file) {
  auto names = list_folder(folder);
  if (!names) return false;
  for (const std::string& entry : *names) {
    struct stat info;
    if (is_private_name(entry, kClaimKind) &&
        stat_entry(folder.fd.get(), entry + "/" + name, info) == 0 && same_file(info, file)) {
      return true;
    }
  }
  return false;
}

}  // namespace tovu
