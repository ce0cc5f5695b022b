#include <algorithm>
#include <string>
#include <vector>

#include "store/root_files.h"
#include "store/root_layout.h"
#include "store/task_file.h"
#include "store/task_ops.h"
#include "store/utf8.h"

namespace tovu {

namespace {

// "x.md" and ".x.md" are request files; ".md", "x.MD" and "x.md.txt" are not.
bool is_request_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "md";
}

Result<void> append_folder_tasks(const HeldFolder& root, std::string_view folder,
                                 std::vector<Task>& tasks) {
  auto held = find_folder_in(root, folder);
  if (!held) return std::move(held).take_error();
  if (!*held) return {};
  auto names = list_folder(**held);
  if (!names) return std::move(names).take_error();
  // By name, which is by creation time: the same order on every machine and every listing.
  std::sort(names->begin(), names->end());
  std::string text;  // one buffer for every file: parse_task copies out what it keeps
  for (const std::string& name : *names) {
    if (!is_request_file_name(name)) continue;
    if (auto read = read_file_in(**held, name, text); !read) return read;
    std::string relative_path(folder);
    relative_path += '/';
    relative_path += utf8_lossy(name);
    if (auto task = parse_task(text, relative_path)) tasks.push_back(std::move(*task));
  }
  return {};
}

}  // namespace

Result<std::vector<Task>> list_tasks(const std::string& root) {
  std::vector<Task> tasks;
  // A root that cannot be opened holds no folder whose metadata can be read: nothing to list.
  auto held = open_root(root);
  if (!held) return tasks;
  for (std::string_view folder : {kInboxFolder, kArchiveFolder}) {
    if (auto added = append_folder_tasks(*held, folder, tasks); !added) {
      return std::move(added).take_error();
    }
  }
  return tasks;
}

}  // namespace tovu
