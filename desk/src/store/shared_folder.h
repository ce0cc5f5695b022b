#pragma once
// Folders the store makes inside a root, for every member of the root alike.
#include <string>

#include "store/unique_fd.h"

namespace tovu {

// Makes folder/name with the group and other permission bits of `folder` itself, whatever the
// user's umask: a group-writable root gives folders the whole group can write, a private root
// private ones. The name appears only once it has them. Answers 0, EEXIST when something of
// that name is there, or the error number of the failed step.
int make_folder_like_parent(int folder, const std::string& name);

// Makes folder/name, a private entry of this call, shared as above, and holds it in `made`, open
// and locked for this call (see leftovers.h). Answers 0 or the error number (EEXIST when the name
// is taken, EWOULDBLOCK when another call holds it).
int make_private_folder(int folder, const std::string& name, UniqueFd& made);

}  // namespace tovu
