#pragma once
// The one way the store opens what lies inside a root. A root is written by every member, by sync
// tools and by hand, so all of it is outside input: nothing here waits on what it finds (a pipe,
// a device), reads without end, or follows another member's link to a file of the user's.
#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/limits.h"
#include "store/result.h"
#include "store/unique_fd.h"

namespace tovu {

// A folder held open, so that every later step lands in this same folder whatever its name
// comes to mean meanwhile; `path` names it for temporary files and tests.
struct HeldFolder {
  UniqueFd fd;
  std::string path;
};

// The root itself is the user's own choice: links on the way to it are followed.
Result<HeldFolder> open_root(const std::string& root);
// The same, made first with every missing parent.
Result<HeldFolder> make_root(const std::string& root);

// A folder directly inside a held one (`inbox`, `archive`); a link to it is followed only when
// it is the user's or the system's, or its owner also owns the folder it leads to. Every folder
// link met inside a link's text is judged the same way; a link whose text ends in ".", ".." or
// "/" leads to the folder it names.
// None when nothing is there (its metadata cannot be read).
Result<std::optional<HeldFolder>> find_folder_in(const HeldFolder& parent, std::string_view name);
// The same, failing when nothing is there.
Result<HeldFolder> open_folder_in(const HeldFolder& parent, std::string_view name);
// The same, made first when missing.
Result<HeldFolder> make_folder_in(const HeldFolder& parent, std::string_view name);

// The names in a held folder, "." and ".." left out, in the order the system gives them; a folder
// of more than `max_entries` is too large. With `keep`, only the names it takes are kept; the
// others are counted all the same.
Result<std::vector<std::string>> list_folder(const HeldFolder& folder,
                                             std::size_t max_entries = kMaxFolderEntries,
                                             bool (*keep)(std::string_view name) = nullptr);

// The whole file `name` in a held folder into `text`, reusing its storage: links as for folders;
// only a regular file is read, never more than `limit` bytes (a request's unless told), and it
// must be valid UTF-8. `info`, when given, gets the metadata of the file read.
Result<void> read_file_in(const HeldFolder& folder, const std::string& name, std::string& text,
                          struct stat* info = nullptr, std::size_t limit = kMaxRequestBytes);
// The same, answering false when nothing is there (its metadata cannot be read).
Result<bool> read_file_if_present(const HeldFolder& folder, const std::string& name,
                                  std::string& text, struct stat* info = nullptr,
                                  std::size_t limit = kMaxRequestBytes);

// The rest of an open file into `text`, failing once it holds more than `limit` bytes, whatever
// size it had when `size_now` was taken (it may grow while it is read).
Result<void> read_limited(int file, std::size_t size_now, std::string& text, std::size_t limit);

// Removes the entry itself (a link, not what it leads to).
Result<void> remove_file_in(const HeldFolder& folder, std::string_view name);

// The text of a file no reader would take, for writers to refuse it before writing.
Result<void> check_file_size(std::size_t bytes, std::size_t limit = kMaxRequestBytes);

// Where replacing folder/name lands: a link is kept and the file it leads to, through every
// further link, is replaced, so a member list kept elsewhere through a link stays where it is.
struct ReplaceTarget {
  HeldFolder folder;                    // the folder the new file goes into
  std::string name;                     // the file's name in it
  std::optional<struct stat> replaced;  // the file there now; none for a new file
};
// A link that leads nowhere, links that lead round in a loop, a link that may not be followed
// and a folder give the system's error text.
Result<ReplaceTarget> find_replace_target(const HeldFolder& folder, std::string_view name);

}  // namespace tovu
