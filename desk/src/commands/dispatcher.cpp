/*
 * Maps each command name to a runner that reads its arguments through an ArgumentReader, calls the
 * store or a desktop facility, and answers through the Responder. dispatch_command looks the name
 * up in kCommands, takes the responder and runs the command on the calling thread. Every runner
 * except pick_folder answers before it returns, while pick_folder hands the responder to a runtime
 * task that answers later. A static_assert keeps kCommands in the same order and count as
 * kCommandNames.
 */
#include "commands/dispatcher.h"

#include <iterator>
#include <memory>
#include <utility>

#include "commands/arguments.h"
#include "commands/pick_folder.h"
#include "store/members_file.h"
#include "store/task_ops.h"

namespace tovu {
namespace {

constexpr char kNull[] = "null";

// A success is serialised with the command's own writer, such as tasks_to_json; a failure rejects
// with the error's text.
template <class T, class Write>
void answer(Responder& responder, Result<T> result, Write write) {
  if (result) {
    responder.resolve(write(result.value()));
  } else {
    responder.reject(std::move(result).take_error().text);
  }
}

// Commands without a result value answer with the JSON text null.
void answer(Responder& responder, Result<void> result) {
  if (result) {
    responder.resolve(kNull);
  } else {
    responder.reject(std::move(result).take_error().text);
  }
}

// Each command reads its arguments in order; the first refused one ends the call.
using Run = void (*)(const ArgumentReader&, Responder&, Facilities&);

void run_list_tasks(const ArgumentReader& args, Responder& responder, Facilities&) {
  auto root = args.text("root");
  if (!root) return responder.reject(root.error());
  answer(responder, list_tasks(*root), tasks_to_json);
}

void run_create_task(const ArgumentReader& args, Responder& responder, Facilities&) {
  auto root = args.text("root");
  if (!root) return responder.reject(root.error());
  auto task = args.task("task");
  if (!task) return responder.reject(task.error());
  answer(responder, create_task(*root, *task), task_to_json);
}

// One runner serves both archive_task and unarchive_task, which differ only in the store function
// bound as the template argument; both read root, then file.
template <Result<Task> (*Move)(const std::string&, const std::string&)>
void run_move_task(const ArgumentReader& args, Responder& responder, Facilities&) {
  auto root = args.text("root");
  if (!root) return responder.reject(root.error());
  auto file = args.text("file");
  if (!file) return responder.reject(file.error());
  answer(responder, Move(*root, *file), task_to_json);
}

void run_read_members(const ArgumentReader& args, Responder& responder, Facilities&) {
  auto root = args.text("root");
  if (!root) return responder.reject(root.error());
  answer(responder, read_members(*root), members_to_json);
}

void run_write_members(const ArgumentReader& args, Responder& responder, Facilities&) {
  auto root = args.text("root");
  if (!root) return responder.reject(root.error());
  auto members = args.members("members");
  if (!members) return responder.reject(members.error());
  answer(responder, write_members(*root, *members));
}

// The responder is moved to the heap before spawning, so the dispatcher's local one is left empty
// and answers nothing when destroyed. The lambda holds a reference to the dialog facility, which
// must outlive the task. If the runtime drops the task, the shared responder is destroyed and
// rejects the call as a closed channel.
void run_pick_folder_later(const ArgumentReader&, Responder& responder, Facilities& facilities) {
  // std::function must be copyable; the responder is not, so the task shares it.
  auto owned = std::make_shared<Responder>(std::move(responder));
  DialogFacility& dialog = facilities.dialog;
  facilities.runtime.spawn(
      [&dialog, owned = std::move(owned)] { run_pick_folder(dialog, std::move(*owned)); });
}

void run_notify(const ArgumentReader& args, Responder& responder, Facilities& facilities) {
  auto title = args.text("title");
  if (!title) return responder.reject(title.error());
  auto body = args.text("body");
  if (!body) return responder.reject(body.error());
  answer(responder, facilities.notifications.show(*title, *body));
}

struct Command {
  std::string_view name;
  Run run;
};

constexpr Command kCommands[] = {
    {"list_tasks", run_list_tasks},
    {"create_task", run_create_task},
    {"archive_task", run_move_task<archive_task>},
    {"unarchive_task", run_move_task<unarchive_task>},
    {"read_members", run_read_members},
    {"write_members", run_write_members},
    {"pick_folder", run_pick_folder_later},
    {"notify", run_notify},
};

// This is checked at compile time, so adding a command to only one list, or reordering either
// list, fails the build.
constexpr bool table_matches_names() {
  if (std::size(kCommands) != std::size(kCommandNames)) return false;
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    if (kCommands[i].name != kCommandNames[i]) return false;
  }
  return true;
}
static_assert(table_matches_names());

const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

bool is_own_command(std::string_view name) { return find_command(name) != nullptr; }

std::string not_found_text(std::string_view name) {
  std::string text = "Command ";
  text.append(name).append(" not found");
  return text;
}

bool dispatch_command(const std::string& name, const CallArguments& args, Responder&& responder,
                      Facilities& facilities) {
  const Command* command = find_command(name);
  if (command == nullptr) return false;
  // The responder is moved into a local so it is always consumed; if a runner leaves it
  // unanswered, its destructor rejects the call with the closed-channel text.
  Responder taken(std::move(responder));
  command->run(ArgumentReader(command->name, args), taken, facilities);
  return true;
}

}  // namespace tovu
