#pragma once
// Folders and files the store makes inside a root, for every member of the root alike.
#include <sys/stat.h>

#include <string>

#include "store/unique_fd.h"

namespace tovu {

// Makes folder/name with the group and other permission bits of `folder` itself, whatever the
// user's umask: a group-writable root gives folders the whole group can write, a private root
// private ones. It belongs to the folder's group where the user may set it (a member of that
// group may), also in a folder without set-group-ID. The name appears only once it has them.
// Answers 0, EEXIST when something of that name is there, or the error number of the failed step.
int make_folder_like_parent(int folder, const std::string& name);

// Gives `file`, a regular file just made in `folder` (the metadata given) under a name nobody
// else uses yet, the folder's group where the user may set it, and the folder's read bits for
// the group and others whatever the user's umask, so whoever may look into the folder may read
// it. Its write bits stay as the umask gave them but never wider than the folder's: nothing is
// writable by every user unless its folder is. Answers 0 or the error number.
int share_file_like_folder(int file, const struct stat& folder);

// Makes folder/name, a private entry of this call, shared as above, and holds it in `made`, open
// and locked for this call (see leftovers.h). Answers 0 or the error number (EEXIST when the name
// is taken, EWOULDBLOCK when another call holds it).
int make_private_folder(int folder, const std::string& name, UniqueFd& made);

}  // namespace tovu
