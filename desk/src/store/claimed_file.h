#pragma once
// A file taken off its name in a shared folder, so that no other member's move can take or
// delete it while the store decides what to do with it: it is renamed to a private name in the
// same folder (never listed), then removed, or put back.
#include <sys/stat.h>

#include <optional>
#include <string>

#include "store/read_budget.h"
#include "store/result.h"
#include "store/root_files.h"

namespace tovu {

class ClaimedFile {
 public:
  // None when nothing is under `name`.
  static Result<std::optional<ClaimedFile>> take(const HeldFolder& folder, const std::string& name);
  ClaimedFile(ClaimedFile&& other) noexcept;
  ClaimedFile& operator=(ClaimedFile&&) = delete;
  ClaimedFile(const ClaimedFile&) = delete;
  // Puts it back unless it was removed.
  ~ClaimedFile();

  // What it is, a link followed.
  const struct stat& info() const { return info_; }
  Result<void> remove();
  // Back under its name without replacing anything. When the name was taken meanwhile by the
  // same request, it is removed instead; by anything else, it takes the next free numbered name.
  void put_back();

 private:
  ClaimedFile(HeldFolder folder, std::string name, std::string held_as, const struct stat& info)
      : folder_(std::move(folder)),
        name_(std::move(name)),
        held_as_(std::move(held_as)),
        info_(info) {}
  enum class Taken { kNoLonger, kBySameRequest, kByAnother };
  Taken taken_by(const std::string& name, ReadBudget& budget) const;

  HeldFolder folder_;
  std::string name_;
  std::string held_as_;  // the private name; empty once removed or put back
  struct stat info_;
};

// The same file: the same device and inode.
bool same_file(const struct stat& a, const struct stat& b);

// An entry of the folder, under a private name, is that file (a link followed): a file another
// member's move holds right now.
bool held_by_a_move(const HeldFolder& folder, const struct stat& file);

}  // namespace tovu
