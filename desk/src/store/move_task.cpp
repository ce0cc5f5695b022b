#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/atomic_file.h"
#include "store/file_system.h"
#include "store/root_layout.h"
#include "store/task_file.h"
#include "store/task_ops.h"

namespace tovu {

namespace {

struct Move {
  std::string_view from_folder;
  std::string_view to_folder;
  std::string_view status;
  std::string_view refusal;  // the text for a `file` that is not directly inside from_folder
};

constexpr Move kComplete{kInboxFolder, kArchiveFolder, "done",
                         "inbox/ 直下のファイルだけ完了にできます"};
constexpr Move kReopen{kArchiveFolder, kInboxFolder, "open",
                       "archive/ 直下のファイルだけ未完了に戻せます"};

// The file name when `file` is exactly `folder` and one ordinary name. "/" and "\" both separate;
// empty parts and "." parts after the first are dropped. A leading separator makes a root part.
std::optional<std::string> name_directly_in(std::string_view file, std::string_view folder) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= file.size(); ++i) {
    if (i < file.size() && file[i] != '/' && file[i] != '\\') continue;
    const std::string_view part = file.substr(start, i - start);
    start = i + 1;
    if (part.empty()) {
      if (i == 0) return std::nullopt;  // rooted path
      continue;
    }
    if (part == "." && !parts.empty()) continue;
    parts.push_back(part);
  }
  if (parts.size() != 2 || parts[0] != folder) return std::nullopt;
  const std::string_view name = parts[1];
  if (name == "." || name == ".." || name.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(name);
}

Result<Task> move_task(const std::string& root, const std::string& file, const Move& move) {
  const auto name = name_directly_in(file, move.from_folder);
  if (!name) return fail(std::string(move.refusal));

  // Built from the checked parts, never from `file` itself, so nothing outside the root is reached.
  const std::string source = join_path(join_path(root, move.from_folder), *name);
  auto text = read_text_file(source);
  if (!text) return std::move(text).take_error();
  auto task = parse_task(*text, file);
  if (!task) return fail("frontmatterを読めません");
  task->status = std::string(move.status);

  // The request stays as readable to the other members as it was.
  struct stat source_info;
  const bool source_known = ::stat(source.c_str(), &source_info) == 0;

  const std::string destination = join_path(root, move.to_folder);
  if (auto made = create_folders(destination); !made) return std::move(made).take_error();
  // A file of the same name there is this request left behind by a failed deletion: replaced.
  if (auto written = write_file_atomic(destination, *name, render_task(*task),
                                       source_known ? &source_info : nullptr);
      !written) {
    return std::move(written).take_error();
  }
  if (auto removed = remove_file(source); !removed) return std::move(removed).take_error();
  task->file = std::string(move.to_folder) + "/" + *name;
  return std::move(*task);
}

}  // namespace

Result<Task> archive_task(const std::string& root, const std::string& file) {
  return move_task(root, file, kComplete);
}

Result<Task> unarchive_task(const std::string& root, const std::string& file) {
  return move_task(root, file, kReopen);
}

}  // namespace tovu
