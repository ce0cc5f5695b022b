#pragma once
// Whole-file writes that never leave a half-written file under the final name: the text goes to a
// temporary file in the same folder (a name that does not end in ".md", so listings pass it over)
// and is then renamed into place.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "store/result.h"
#include "store/root_files.h"

namespace tovu {

// A synced temporary file holding the text; removed again unless placed.
class TempFile {
 public:
  // Refuses a text longer than any reader takes. With `replacing`, the regular file it will
  // replace or stand in for, whose permission bits it takes, and its group where the writer may
  // set it (else the folder's); without, it is shared as its folder is (share_file_like_folder).
  static Result<TempFile> write(const HeldFolder& folder, std::string_view text,
                                const struct stat* replacing = nullptr);
  static Result<TempFile> write_in(HeldFolder folder, std::string_view text,
                                   const struct stat* replacing);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();

  std::string path() const;
  // The file's metadata as written; it stays the same file wherever it is placed.
  const struct stat& info() const { return info_; }
  // Renames it to folder/name, replacing any file there.
  Result<void> place(const std::string& name);
  // Renames it to folder/name only when no entry of that name exists; false when one does.
  Result<bool> place_new(const std::string& name);

 private:
  TempFile(HeldFolder folder, std::string name)
      : folder_(std::move(folder)), name_(std::move(name)) {}
  HeldFolder folder_;
  std::string name_;  // empty once placed
  UniqueFd lock_;     // holds it locked for this call until it is placed or gone
  struct stat info_ {};
};

// Replaces folder/name with the text, atomically. The new file keeps what the replaced one had
// for the other members: its permission bits and group; a symbolic link stays and the file it
// leads to is replaced (see find_replace_target). Where no file is replaced, it takes them from
// `stands_in_for` when given (the file it moves on from), else is shared as its folder is.
Result<void> write_file_atomic(const HeldFolder& folder, std::string_view name,
                               std::string_view text, const struct stat* stands_in_for = nullptr);

// Renames from_folder/from to to_folder/to unless an entry of that name exists (then EEXIST), by
// the first of the ways below that the file system offers; answers 0 or the error number.
int place_without_replacing(int from_folder, const std::string& from, int to_folder,
                            const std::string& to);
// The same within one folder.
inline int place_without_replacing(int folder, const std::string& from, const std::string& to) {
  return place_without_replacing(folder, from, folder, to);
}

// The ways of placing a file without replacing one, in the order they are tried; each answers
// EEXIST when the target exists. Separate so each can be tested on any file system.
namespace no_replace {
// The file system does not offer that way.
bool lacks_support(int error);
// renameat2 with RENAME_NOREPLACE; EINVAL/ENOSYS/ENOTSUP when the file system lacks it.
int rename_no_replace(int from_folder, const std::string& from, int to_folder,
                      const std::string& to);
// A hard link, then removal of the first name.
int link_then_unlink(int from_folder, const std::string& from, int to_folder,
                     const std::string& to);
// Claims the name with an exclusively created empty file, then renames over that claim.
int claim_then_rename(int from_folder, const std::string& from, int to_folder,
                      const std::string& to);
}  // namespace no_replace

}  // namespace tovu
