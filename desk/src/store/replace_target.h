#pragma once
// Where replacing a file lands: a symbolic link is kept and the file it leads to is replaced, so
// that a member list kept elsewhere through a link stays where it is.
#include <sys/stat.h>

#include <optional>
#include <string>

#include "store/result.h"
#include "store/unique_fd.h"

namespace tovu {

struct ReplaceTarget {
  UniqueFd folder;          // the folder the new file goes into, held open from here on
  std::string folder_path;  // the same by name
  std::string name;         // the file's name in it
  std::optional<struct stat> replaced;  // the file there now; none for a new file
};

// folder/name, or, when that is a symbolic link, the file it leads to through every further
// link. A link that leads nowhere, links that lead round in a loop, and another user's link to
// a file that is not theirs give the system's error text.
Result<ReplaceTarget> find_replace_target(const std::string& folder, const std::string& name);

}  // namespace tovu
