#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "store/io_error.h"
#include "store/json_forms.h"
#include "store/leftovers.h"
#include "store/private_name.h"
#include "store/read_budget.h"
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

bool is_listed_name(std::string_view name) {
  return is_request_file_name(name) || is_private_name(name);
}

// What the listing has read so far, and the length of the answer it would give.
struct ListingCost {
  ReadBudget read;
  std::size_t answer = 2;  // "[]"

  Result<void> add(std::size_t bytes_read, const Task* task) {
    if (auto within = read.spend(bytes_read); !within) return within;
    if (task != nullptr) answer += task_json_size(*task) + 1;  // and its ","
    return answer > kMaxAnswerBytes ? io_error(EFBIG) : Result<void>{};
  }
};

Result<void> append_folder_tasks(const HeldFolder& root, std::string_view folder,
                                 std::vector<Task>& tasks, ListingCost& cost) {
  auto held = find_folder_in(root, folder);
  if (!held) return std::move(held).take_error();
  if (!*held) return {};
  // Names that are no request cost the listing nothing but their count; the store's own entries
  // are kept for a look at what a call that died left among them.
  auto names = list_folder(**held, kMaxFolderEntries, is_listed_name);
  if (!names) return std::move(names).take_error();
  put_right_leftovers(root, folder, **held, *names);
  std::erase_if(*names, [](const std::string& name) { return !is_request_file_name(name); });
  if (auto within = cost.read.expect(names->size()); !within) return within;
  // By name, which is by creation time: the same order on every machine and every listing.
  std::sort(names->begin(), names->end());
  std::string text;  // one buffer for every file: parse_task copies out what it keeps
  for (const std::string& name : *names) {
    if (auto read = read_file_in(**held, name, text); !read) return read;
    std::string relative_path(folder);
    relative_path += '/';
    relative_path += utf8_lossy(name);
    auto task = parse_task(text, relative_path);
    if (auto within = cost.add(text.size(), task ? &*task : nullptr); !within) return within;
    if (task) tasks.push_back(std::move(*task));
  }
  return {};
}

}  // namespace

Result<std::vector<Task>> list_tasks(const std::string& root) {
  std::vector<Task> tasks;
  ListingCost cost;
  // A root that cannot be opened holds no folder whose metadata can be read: nothing to list.
  auto held = open_root(root);
  if (!held) return tasks;
  for (std::string_view folder : {kInboxFolder, kArchiveFolder}) {
    if (auto added = append_folder_tasks(*held, folder, tasks, cost); !added) {
      return std::move(added).take_error();
    }
  }
  return tasks;
}

}  // namespace tovu
