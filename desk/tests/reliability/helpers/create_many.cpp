// Test-only: creates `count` requests in `root`, all with the same title and clock reading, as
// soon as its standard input closes (so two of them start together). Prints each answered
// file and body, one per line; exits 1 at the first failure.
#include <cstdio>
#include <iostream>
#include <string>

#include "reliability/helpers/shared_values.h"
#include "store/task_ops.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: create_many ROOT TAG COUNT\n";
    return 2;
  }
  const std::string root = argv[1];
  const std::string tag = argv[2];
  const int count = std::stoi(argv[3]);
  while (std::getchar() != EOF) {
  }
  const tovu::LocalTime now = tovu::testing::same_second();
  for (int i = 0; i < count; ++i) {
    const auto created = tovu::create_task(root, tovu::testing::creator_request(tag, i), now);
    if (!created) {
      std::cerr << "create_task failed: " << created.error() << "\n";
      return 1;
    }
    std::cout << created->file << ' ' << created->body << '\n';
  }
  return 0;
}
