#pragma once
// Folders the store makes inside a root, for every member of the root alike.
#include <string>

namespace tovu {

// Makes folder/name with the group and other permission bits of `folder` itself, whatever the
// user's umask: a group-writable root gives folders the whole group can write, a private root
// private ones. The name appears only once it has them. Answers 0, EEXIST when something of
// that name is there, or the error number of the failed step.
int make_folder_like_parent(int folder, const std::string& name);

}  // namespace tovu
