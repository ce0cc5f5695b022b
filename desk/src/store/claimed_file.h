#pragma once
// A file taken off its name in a shared folder, so that no other member's move can take or
// delete it while the store decides what to do with it: it goes, under its own name, into a
// private folder made for it beside it (never listed), then is removed or put back. The private
// folder stays locked while its call lives, so that when the call dies in between, a later call
// finds the file and its name and puts it right (see leftovers.h).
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
  // The file that the call which made the private folder `claim` of `folder` left in it, now
  // this call's. None while a live call holds it, or when it holds no single entry (an empty one
  // is removed once stale).
  static std::optional<ClaimedFile> adopt(const HeldFolder& folder, const std::string& claim);
  ClaimedFile(ClaimedFile&& other) noexcept;
  ClaimedFile& operator=(ClaimedFile&&) = delete;
  ClaimedFile(const ClaimedFile&) = delete;
  // Puts it back unless it was removed, then removes the private folder.
  ~ClaimedFile();

  const std::string& name() const { return name_; }
  // What it is, a link followed.
  const struct stat& info() const { return info_; }
  // Its text. False for a link, whose text names what it leads to from where the name was.
  bool read(std::string& text) const;
  Result<void> remove();
  // Back under its name without replacing anything. When the name was taken meanwhile by the
  // same request, it is removed instead; by anything else, it takes the next free numbered name.
  // True when it went back; with nowhere to go, it stays held for a later call.
  bool put_back(ReadBudget& budget);

 private:
  ClaimedFile(HeldFolder folder, std::string name, std::string claim_name, HeldFolder claim,
              const struct stat& info)
      : folder_(std::move(folder)),
        name_(std::move(name)),
        claim_name_(std::move(claim_name)),
        claim_(std::move(claim)),
        info_(info) {}
  enum class Taken { kNoLonger, kBySameRequest, kByAnother };
  Taken taken_by(const std::string& name, ReadBudget& budget) const;

  HeldFolder folder_;
  std::string name_;
  std::string claim_name_;  // the private folder's name in folder_; empty once it is gone
  HeldFolder claim_;        // locked while this lives
  bool holds_ = true;       // the file is still in the private folder
  struct stat info_;
};

// The same file: the same device and inode.
bool same_file(const struct stat& a, const struct stat& b);

// Another member's move holds that file, which was under `name` in the folder (a link followed).
bool held_by_a_move(const HeldFolder& folder, const std::string& name, const struct stat& file);

}  // namespace tovu
