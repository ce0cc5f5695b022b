// Test-only: completes and reopens the requests of `root` and rewrites its member list, without
// end, until it is killed. Writes one line to standard output once it has started working.
#include <unistd.h>

#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "reliability/helpers/shared_values.h"
#include "store/members_file.h"
#include "store/task_ops.h"

namespace {

bool in_inbox(const std::string& root, const std::string& name) {
  return access((root + "/inbox/" + name).c_str(), F_OK) == 0;
}

int fail(const std::string& what, const std::string& error) {
  std::cerr << what << " failed: " << error << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: busy_writer ROOT SEED\n";
    return 2;
  }
  const std::string root = argv[1];
  std::mt19937 random(static_cast<unsigned>(std::stoul(argv[2])));

  const auto listed = tovu::list_tasks(root);
  if (!listed) return fail("list_tasks", listed.error());
  std::set<std::string> unique;
  for (const auto& task : *listed) unique.insert(task.file.substr(task.file.find('/') + 1));
  const std::vector<std::string> names(unique.begin(), unique.end());
  if (names.empty()) return fail("list_tasks", "no requests");
  std::cout << "started" << std::endl;

  for (;;) {
    if (random() % 4 == 0) {
      // As the page does: read the list, then write the other one.
      const auto members = tovu::read_members(root);
      if (!members) return fail("read_members", members.error());
      const auto next = *members == tovu::testing::members_a() ? tovu::testing::members_b()
                                                               : tovu::testing::members_a();
      if (auto written = tovu::write_members(root, next); !written) {
        return fail("write_members", written.error());
      }
      continue;
    }
    const std::string& name = names[random() % names.size()];
    const auto moved = in_inbox(root, name) ? tovu::archive_task(root, "inbox/" + name)
                                            : tovu::unarchive_task(root, "archive/" + name);
    if (!moved) return fail("moving " + name, moved.error());
  }
}
