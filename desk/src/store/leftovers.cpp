#include "store/leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "store/claimed_file.h"
#include "store/private_name.h"
#include "store/read_budget.h"
#include "store/request_identity.h"
#include "store/request_name.h"
#include "store/root_layout.h"

namespace tovu {

namespace {

bool is_temporary(std::string_view name) { return is_private_name(name, "tmp"); }
bool is_claim(std::string_view name) { return is_private_name(name, "claim"); }

// Only an empty folder goes.
void remove_if_stale(const HeldFolder& folder, const std::string& name) {
  struct stat info;
  if (::fstatat(folder.fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !is_stale(info)) {
    return;
  }
  if (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) {
    // One this user may not open can only be judged by its age.
    UniqueFd entry(::openat(folder.fd.get(), name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (entry.valid() && used_by(entry.get()) == UsedBy::kLiveCall) return;
  }
  ::unlinkat(folder.fd.get(), name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0);
}

// The request of `text` is under `name` in the folder, or under one of its numbered names before
// the first free one.
bool holds_request(const HeldFolder& folder, const std::string& name, const std::string& text,
                   ReadBudget& budget) {
  std::string there;
  for (int counter = 1; !budget.spent(); ++counter) {
    auto read = read_file_if_present(folder, numbered_name(name, counter), there);
    if (read && !*read) return false;
    if (read && budget.spend(there.size()) && same_request(there, text)) return true;
  }
  return false;
}

// The other request folder, opened when first needed; none when it is not there.
class OtherFolder {
 public:
  OtherFolder(const HeldFolder& root, std::string_view folder_name)
      : root_(root), name_(folder_name == kInboxFolder ? kArchiveFolder : kInboxFolder) {}
  const HeldFolder* get() {
    if (!looked_) {
      looked_ = true;
      if (auto found = find_folder_in(root_, name_); found && *found) folder_ = std::move(**found);
    }
    return folder_ ? &*folder_ : nullptr;
  }

 private:
  const HeldFolder& root_;
  std::string_view name_;
  bool looked_ = false;
  std::optional<HeldFolder> folder_;
};

// A claim whose move died: its file goes back under its name, unless its request is there already
// (put_back) or in the other folder, where the move took it. True when it went back.
bool put_right_claim(const HeldFolder& folder, const std::string& claim, OtherFolder& other,
                     ReadBudget& budget) {
  auto claimed = ClaimedFile::adopt(folder, claim);
  if (!claimed) return false;
  std::string text;
  if (claimed->read(text) && budget.spend(text.size())) {
    const HeldFolder* elsewhere = other.get();
    if (elsewhere != nullptr && holds_request(*elsewhere, claimed->name(), text, budget)) {
      (void)claimed->remove();
      return false;
    }
  }
  return claimed->put_back(budget);
}

}  // namespace

bool lock_for_this_call(int fd) {
  // A later call looking whether a claim is left holds its lock a moment.
  for (int tries = 0; tries < 100; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return true;  // no such locks here: its age alone tells
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

UsedBy used_by(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return UsedBy::kNoCall;
  return errno == EWOULDBLOCK ? UsedBy::kLiveCall : UsedBy::kUnknown;
}

bool is_stale(const struct stat& entry) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - entry.st_mtim.tv_sec > kLeftoverAge.count();
}

void remove_stale_temporaries(const HeldFolder& folder, const std::vector<std::string>& names) {
  std::size_t looked_at = 0;
  for (const std::string& name : names) {
    if (!is_temporary(name)) continue;
    if (++looked_at > kMostLeftoversPerCall) return;
    remove_if_stale(folder, name);
  }
}

void put_right_leftovers(const HeldFolder& root, std::string_view folder_name,
                         const HeldFolder& folder, std::vector<std::string>& names) {
  OtherFolder other(root, folder_name);
  ReadBudget budget;
  bool put_back = false;
  std::size_t looked_at = 0;
  for (const std::string& name : names) {
    if (!is_claim(name)) continue;
    if (++looked_at > kMostLeftoversPerCall || budget.spent()) break;
    put_back = put_right_claim(folder, name, other, budget) || put_back;
  }
  remove_stale_temporaries(folder, names);
  if (!put_back) return;
  if (auto listed = list_folder(folder); listed) names = std::move(*listed);
}

}  // namespace tovu
