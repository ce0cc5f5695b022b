// Two processes creating requests with the same title in the same second into one folder.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "reliability/child_process.h"
#include "reliability/helpers/shared_values.h"
#include "store/local_time.h"
#include "store/task_file.h"

namespace tovu::testing {
namespace {

namespace fs = std::filesystem;

// Every create looks past the names the other process took: the cost grows with the square,
// and the race shows at a few hundred already.
constexpr int kPerProcess = kSanitized ? 300 : 1000;

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ConcurrentCreate, TwoProcessesSameTitleSameSecondKeepEveryRequest) {
  TempRoot temp;
  const std::string root = temp.path() + "/root";
  const std::string tags[] = {"A", "B"};

  // Both wait on one pipe and start when it closes.
  Pipe start;
  pid_t pids[2];
  for (int i = 0; i < 2; ++i) {
    const std::string out = temp.path() + "/" + tags[i] + ".out";
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out_fd, 0);
    pids[i] =
        start_process({helper_path("create_many"), root, tags[i], std::to_string(kPerProcess)},
                      start.read_end(), out_fd);
    close(out_fd);
    ASSERT_GT(pids[i], 0);
  }
  start.close_write();
  for (const pid_t pid : pids) {
    const int status = wait_for(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  }

  // What each process was answered: file -> body.
  std::map<std::string, std::string> answered;
  for (const auto& tag : tags) {
    std::istringstream lines(read_whole(temp.path() + "/" + tag + ".out"));
    std::string file, body;
    while (lines >> file >> body) {
      EXPECT_TRUE(answered.emplace(file, body).second) << file << " answered twice";
    }
  }
  ASSERT_EQ(answered.size(), 2u * kPerProcess);

  const std::string base = "task_" + file_stamp(same_second()) + "_同じ件名__1";
  const std::string created = rfc3339(same_second());
  std::set<std::string> bodies;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(root + "/inbox")) {
    ++files;
    const std::string name = entry.path().filename().string();
    ASSERT_TRUE(name.starts_with(base) && name.ends_with(".md")) << "stray entry " << name;
    const std::string file = "inbox/" + name;
    const auto task = parse_task(read_whole(entry.path()), file);
    ASSERT_TRUE(task.has_value()) << name << " is no whole request file";
    const auto it = answered.find(file);
    ASSERT_NE(it, answered.end()) << name << " was never answered";
    // The file holds the request it was answered for: nothing replaced it.
    EXPECT_EQ(task->body, it->second) << name;
    const std::string tag = task->body.substr(0, 1);
    Task expected = creator_request(tag, std::stoi(task->body.substr(2)));
    expected.file = file;
    expected.status = "open";
    expected.created = created;
    EXPECT_EQ(*task, expected) << name;
    bodies.insert(task->body);
  }
  EXPECT_EQ(files, 2 * kPerProcess);
  EXPECT_EQ(bodies.size(), 2u * kPerProcess);
  EXPECT_TRUE(answered.contains("inbox/" + base + ".md"));
  EXPECT_TRUE(answered.contains("inbox/" + base + "-" + std::to_string(2 * kPerProcess) + ".md"));
}

}  // namespace
}  // namespace tovu::testing
