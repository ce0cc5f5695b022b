// Test-only: acts on a root's member list as another user. Drops to UID and GID with the given
// supplementary groups ("-" for none) and the umask UMASK (octal), then writes the list
// members_a() or reads the list. Prints the number of members read, or the error text and exits 1.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "reliability/helpers/shared_values.h"
#include "store/members_file.h"

namespace {

std::vector<gid_t> group_list(const std::string& text) {
  std::vector<gid_t> groups;
  if (text == "-") return groups;
  std::istringstream in(text);
  for (std::string group; std::getline(in, group, ',');) groups.push_back(std::stoul(group));
  return groups;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string action = argc == 7 ? argv[5] : "";
  if (action != "write" && action != "read") {
    std::cerr << "usage: as_member UID GID GROUPS UMASK write|read ROOT\n";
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
  const std::string root = argv[6];

  if (action == "write") {
    const auto written = tovu::write_members(root, tovu::testing::members_a());
    if (!written) {
      std::cout << written.error() << "\n";
      return 1;
    }
    return 0;
  }
  const auto members = tovu::read_members(root);
  if (!members) {
    std::cout << members.error() << "\n";
    return 1;
  }
  std::cout << members->size() << "\n";
  return 0;
}
