#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/atomic_file.h"
#include "store/request_name.h"
#include "store/root_files.h"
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

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file of the request's name in the destination is replaced only when it is this request
// (the same `created`), left there by a deletion that failed; any other file stays, and the
// request takes the next free name. Answers the name it was written under.
Result<std::string> place_moved(const HeldFolder& folder, const std::string& name, const Task& task,
                                const struct stat& source) {
  const std::string text = render_task(task);
  // The request stays as readable to the other members as it was.
  auto temp = TempFile::write(folder, text, &source);
  if (!temp) return std::move(temp).take_error();
  std::string there;
  struct stat there_info;
  for (int counter = 1;; ++counter) {
    const std::string candidate = numbered_name(name, counter);
    auto placed = temp->place_new(candidate);
    if (!placed) return std::move(placed).take_error();
    if (*placed) return candidate;
    auto read = read_file_if_present(folder, candidate, there, &there_info);
    // The source itself, seen through another way into its folder, is no copy to replace.
    if (!read || !*read || same_file(there_info, source)) continue;
    const auto left = parse_task(there, candidate);
    if (!left || task.created.empty() || left->created != task.created) continue;
    if (auto written = write_file_atomic(folder, candidate, text, &source); !written) {
      return std::move(written).take_error();
    }
    return candidate;
  }
}

Result<Task> move_task(const std::string& root, const std::string& file, const Move& move) {
  const auto name = name_directly_in(file, move.from_folder);
  if (!name) return fail(std::string(move.refusal));

  // Reached from the checked name alone, never from `file` itself, so nothing outside the root
  // is reached.
  auto held = open_root(root);
  if (!held) return std::move(held).take_error();
  auto from = open_folder_in(*held, move.from_folder);
  if (!from) return std::move(from).take_error();
  std::string text;
  struct stat source;
  if (auto read = read_file_in(*from, *name, text, &source); !read) {
    return std::move(read).take_error();
  }
  auto task = parse_task(text, file);
  if (!task) return fail("frontmatterを読めません");
  task->status = std::string(move.status);

  auto to = make_folder_in(*held, move.to_folder);
  if (!to) return std::move(to).take_error();
  auto placed = place_moved(*to, *name, *task, source);
  if (!placed) return std::move(placed).take_error();
  if (auto removed = remove_file_in(*from, *name); !removed) {
    return std::move(removed).take_error();
  }
  task->file = std::string(move.to_folder) + "/" + *placed;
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
