#pragma once
// Whole-file writes that never leave a half-written file under the final name: the text goes to a
// temporary file in the same folder (a name that does not end in ".md", so listings pass it over)
// and is then renamed into place.
#include <string>
#include <string_view>

#include "store/result.h"

namespace tovu {

// A synced temporary file holding the text; removed again unless placed.
class TempFile {
 public:
  static Result<TempFile> write(const std::string& folder, std::string_view text);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();

  const std::string& path() const { return path_; }
  // Renames it to folder/name, replacing any file there.
  Result<void> place(const std::string& name);
  // Renames it to folder/name only when no entry of that name exists; false when one does.
  Result<bool> place_new(const std::string& name);

 private:
  TempFile(std::string folder, std::string path)
      : folder_(std::move(folder)), path_(std::move(path)) {}
  std::string folder_;
  std::string path_;  // empty once placed
};

// Replaces folder/name with the text, atomically.
Result<void> write_file_atomic(const std::string& folder, const std::string& name,
                               std::string_view text);

// The ways of placing a file without replacing one, in the order they are tried; each answers
// false when the target exists. Separate so each can be tested on any file system.
namespace no_replace {
// renameat2 with RENAME_NOREPLACE; EINVAL/ENOSYS/ENOTSUP when the file system lacks it.
int rename_no_replace(const std::string& from, const std::string& to);
// A hard link, then removal of the temporary name.
int link_then_unlink(const std::string& from, const std::string& to);
// Claims the name with an exclusively created empty file, then renames over that claim.
int claim_then_rename(const std::string& from, const std::string& to);
}  // namespace no_replace

}  // namespace tovu
