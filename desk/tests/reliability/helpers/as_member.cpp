// Test-only: acts on a root as another user. Drops to UID and GID with the given supplementary
// groups ("-" for none) and the umask UMASK (octal), then runs one store operation: `write` (the
// list members_a()), `read` (the member list), `list`, `create`, `archive FILE`, `unarchive FILE`.
// Prints the number of members or requests read, or the answered request's file, or nothing for
// `write`; on failure, the error text, and exits 1.
// With the action `serve`, it reads lines "ACTION FILE" from standard input instead and answers
// each at once with "ok " and the answer or "failed " and the error text, until the input ends.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "reliability/helpers/shared_values.h"
#include "store/members_file.h"
#include "store/task_ops.h"

namespace {

std::vector<gid_t> group_list(const std::string& text) {
  std::vector<gid_t> groups;
  if (text == "-") return groups;
  std::istringstream in(text);
  for (std::string group; std::getline(in, group, ',');) groups.push_back(std::stoul(group));
  return groups;
}

// Serving, each answer says whether it is a success.
template <class T>
int report(const tovu::Result<T>& result, const std::string& answer, bool serving) {
  if (!result) {
    std::cout << (serving ? "failed " : "") << result.error() << std::endl;
    return 1;
  }
  std::cout << (serving ? "ok " : "") << answer << std::endl;
  return 0;
}

int act(const std::string& action, const std::string& root, const std::string& file,
        bool serving = false) {
  if (action == "write")
    return report(tovu::write_members(root, tovu::testing::members_a()), "", serving);
  if (action == "read") {
    const auto members = tovu::read_members(root);
    return report(members, members ? std::to_string(members->size()) : "", serving);
  }
  if (action == "list") {
    const auto tasks = tovu::list_tasks(root);
    return report(tasks, tasks ? std::to_string(tasks->size()) : "", serving);
  }
  tovu::Result<tovu::Task> task = tovu::fail("unknown action " + action);
  if (action == "create") task = tovu::create_task(root, tovu::testing::creator_request("as", 1));
  if (action == "archive") task = tovu::archive_task(root, file);
  if (action == "unarchive") task = tovu::unarchive_task(root, file);
  return report(task, task ? task->file : "", serving);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::cerr << "usage: as_member UID GID GROUPS UMASK ACTION ROOT [FILE]\n";
    return 2;
  }
  const uid_t uid = std::stoul(argv[1]);
  const gid_t gid = std::stoul(argv[2]);
  const std::vector<gid_t> groups = group_list(argv[3]);
  if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0 ||
      getuid() != uid || geteuid() != uid) {
    std::cout << "could not become user " << uid << "\n";
    return 1;
  }
  umask(std::stoul(argv[4], nullptr, 8));
  if (std::string(argv[5]) != "serve") return act(argv[5], argv[6], argc == 8 ? argv[7] : "");
  for (std::string action, file; std::cin >> action >> file;) act(action, argv[6], file, true);
  return 0;
}
