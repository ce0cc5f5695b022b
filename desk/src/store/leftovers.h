#pragma once
// What a program that dies in the middle of a call leaves in a shared folder under the store's
// private names: temporary files and folders, and files a move had claimed. A call locks each
// private entry it makes for as long as it uses it, and the lock goes with its process however
// that ends, so a later call tells a dead call's entries from a live one's; where the file system
// cannot tell, an entry counts as left only once it is clearly stale.
#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/root_files.h"

namespace tovu {

// Far longer than any call takes.
inline constexpr auto kLeftoverAge = std::chrono::seconds(15);
// However many a member plants, a call looks at no more than these of each kind in a folder.
inline constexpr std::size_t kMostLeftoversPerCall = 32;

// Locks the private entry open as `fd` for this call, for as long as `fd` (or a copy of it) stays
// open. False when another call holds it; true also where the file system has no such locks.
bool lock_for_this_call(int fd);

enum class UsedBy { kNoCall, kLiveCall, kUnknown };
// Whether a live call holds the entry open as `fd`; when none does, this call holds it now.
UsedBy used_by(int fd);

// Unchanged for longer than kLeftoverAge.
bool is_stale(const struct stat& entry);

// Removes the temporary files and folders among `names`, entries of `folder` just listed, that no
// live call holds and that are stale.
void remove_stale_temporaries(const HeldFolder& folder, const std::vector<std::string>& names);

// The same in `folder`, the request folder `folder_name` of `root`, and also puts right the
// files that moves which died had claimed: each goes back under its name, unless its request is
// there already or in the other request folder. `names` is updated when a file went back.
void put_right_leftovers(const HeldFolder& root, std::string_view folder_name,
                         const HeldFolder& folder, std::vector<std::string>& names);

}  // namespace tovu
