#include <string>
#include <unordered_set>

#include "store/atomic_file.h"
#include "store/file_system.h"
#include "store/request_name.h"
#include "store/root_files.h"
#include "store/root_layout.h"
#include "store/task_file.h"
#include "store/task_ops.h"

namespace tovu {

namespace {

// The header is line based: a line feed in a value would end it and let the rest read as further
// header lines (a title could set the status), so such a request is refused.
Result<void> check_single_line_fields(const Task& task) {
  const std::pair<const char*, const std::string*> fields[] = {{"from", &task.from},
                                                               {"to", &task.to},
                                                               {"title", &task.title},
                                                               {"due", &task.due},
                                                               {"ref", &task.ref}};
  for (const auto& [key, value] : fields) {
    if (value->find('\n') != std::string::npos) {
      return fail(std::string(key) + " に改行は使えません");
    }
  }
  return {};
}

// Best effort: an unreadable folder gives no names, and every name is tried in turn.
std::unordered_set<std::string> names_starting_with(const HeldFolder& folder,
                                                    const std::string& prefix) {
  std::unordered_set<std::string> names;
  auto listed = list_folder(folder);
  if (!listed) return names;
  for (std::string& name : *listed) {
    if (name.starts_with(prefix)) names.insert(std::move(name));
  }
  return names;
}

}  // namespace

Result<Task> create_task(const std::string& root, const Task& task) {
  return create_task(root, task, read_local_clock());
}

Result<Task> create_task(const std::string& root, const Task& task, const LocalTime& now) {
  if (auto checked = check_single_line_fields(task); !checked)
    return std::move(checked).take_error();
  auto held = open_root(root);
  // Another member may make the folder between the two looks: then it is opened after all.
  if (!held) held = path_exists(root) ? open_root(root) : make_root(root);
  if (!held) return std::move(held).take_error();
  auto inbox = make_folder_in(*held, kInboxFolder);
  if (!inbox) return std::move(inbox).take_error();

  Task written = task;
  written.status = "open";
  written.created = rfc3339(now);
  written.file.clear();

  auto temp = TempFile::write(*inbox, render_task(written));
  if (!temp) return std::move(temp).take_error();
  // Never replaces a file: a name taken meanwhile by another instance moves on to the next one.
  const std::string stem = "task_" + file_stamp(now) + "_" + title_slug(task.title);
  std::unordered_set<std::string> taken;
  for (int counter = 1;; ++counter) {
    const std::string name = numbered_name(stem + ".md", counter);
    if (taken.contains(name)) continue;
    auto placed = temp->place_new(name);
    if (!placed) return std::move(placed).take_error();
    if (*placed) {
      written.file = std::string(kInboxFolder) + "/" + name;
      return written;
    }
    // After the first clash, one listing tells which names to skip instead of trying each one.
    if (counter == 1) taken = names_starting_with(*inbox, stem);
  }
}

}  // namespace tovu
