// A writer killed at random moments while it completes and reopens requests and rewrites the
// member list: every file left is the old or the new whole text, no request is lost, and what
// the kills left goes once it is stale.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "reliability/child_process.h"
#include "reliability/helpers/shared_values.h"
#include "store/leftovers.h"
#include "store/members_file.h"
#include "store/task_file.h"
#include "store/task_ops.h"

namespace tovu::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRequests = 12;
// At least kMinKills; more, up to kMaxKills, while within the time budget (sanitizer builds and
// busy machines start the writer much more slowly).
constexpr int kMinKills = 50;
constexpr int kMaxKills = 150;
constexpr auto kTimeBudget = std::chrono::seconds(15);

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Task with_status(Task task, const char* status) {
  task.file.clear();
  task.status = status;
  return task;
}

class KilledWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path() + "/root";
    for (int i = 0; i < kRequests; ++i) {
      Task task;
      task.from = "佐藤";
      task.to = "鈴木";
      task.title = "依頼 " + std::to_string(i);
      task.ref = "C:\\docs\\" + std::to_string(i) + ".txt";
      task.body = "一行目\n二行目 " + std::to_string(i);
      auto created = create_task(root_, task);
      ASSERT_TRUE(created.ok()) << created.error();
      const std::string name = created->file.substr(std::string("inbox/").size());
      requests_[name] = with_status(*created, "open");
    }
    ASSERT_TRUE(write_members(root_, members_a()).ok());
  }

  // Every request is in inbox or archive (both right after a kill between write and delete),
  // each file is the whole text of its request in that folder's state, members.json is one of
  // the two whole lists, and nothing else but the writer's unplaced temporary files is there.
  void check_root(int kill) {
    SCOPED_TRACE("after kill " + std::to_string(kill));
    const std::pair<const char*, const char*> folders[] = {{"inbox", "open"}, {"archive", "done"}};
    std::map<std::string, int> copies;
    leftovers_ = 0;
    taken_sources_ = 0;
    for (const auto& [folder, status] : folders) {
      if (!fs::exists(root_ + "/" + folder)) continue;
      for (const auto& entry : fs::directory_iterator(root_ + "/" + folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".md")) {
          // A temporary file the kill left unplaced, or a source it left taken off its name
          // once the request was in the other folder; never listed.
          ++leftovers_;
          if (name.ends_with(".claim")) ++taken_sources_;
          continue;
        }
        const auto request = requests_.find(name);
        ASSERT_NE(request, requests_.end()) << "stray file " << folder << "/" << name;
        const std::string text = read_whole(entry.path());
        ASSERT_EQ(text, render_task(with_status(request->second, status)))
            << folder << "/" << name << " is not a whole text";
        ASSERT_TRUE(parse_task(text, std::string(folder) + "/" + name).has_value());
        ++copies[name];
      }
    }
    for (const auto& [name, task] : requests_) {
      ASSERT_TRUE(copies.contains(name)) << "lost " << name;
      if (copies[name] == 2) ++both_;
    }

    const std::string members = read_whole(root_ + "/members.json");
    ASSERT_TRUE(members == render_members(members_a()) || members == render_members(members_b()))
        << "members.json is not a whole list:\n"
        << members;
    const auto read = read_members(root_);
    ASSERT_TRUE(read.ok()) << read.error();

    for (const auto& entry : fs::directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      if (name == "inbox" || name == "archive" || name == "members.json") continue;
      ASSERT_FALSE(name.ends_with(".md") || name.ends_with(".json")) << "stray file " << name;
      ++leftovers_;
    }
    const auto listed = list_tasks(root_);
    ASSERT_TRUE(listed.ok()) << listed.error();
  }

  TempRoot temp_;
  std::string root_;
  std::map<std::string, Task> requests_;  // file name -> the request as created
  int leftovers_ = 0;                     // in the last check
  int taken_sources_ = 0;                 // in the last check
  int both_ = 0;                          // checks that found a request in both folders
};

TEST_F(KilledWriter, EveryFileIsOldOrNewWholeTextAndNothingIsLost) {
  std::mt19937 random(20260305);
  std::uniform_int_distribution<int> delay_us(0, 20'000);
  const auto start = std::chrono::steady_clock::now();
  int kills = 0;
  const auto within_budget = [&] { return std::chrono::steady_clock::now() - start < kTimeBudget; };
  while (kills < kMinKills || (kills < kMaxKills && within_budget())) {
    Pipe started;
    const pid_t pid = start_process({helper_path("busy_writer"), root_, std::to_string(random())},
                                    -1, started.write_end());
    ASSERT_GT(pid, 0);
    started.close_write();
    char line[16];
    const ssize_t got = read(started.read_end(), line, sizeof line);
    if (got <= 0) {
      const int status = wait_for(pid);
      FAIL() << "the writer stopped before working, wait status " << status;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(pid, SIGKILL);
    const int status = wait_for(pid);
    // Anything but our kill means the writer itself failed (it prints why).
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
    ++kills;
    check_root(kills);
    if (HasFatalFailure()) return;
  }
  std::cout << "[ figures  ] " << kills << " kills, " << both_
            << " times a request was found in both folders, " << leftovers_
            << " temporary files left at the end, " << taken_sources_
            << " of them sources taken off their names\n";

  // Once what the kills left is older than any call, the next listings (each removes a bounded
  // number in each folder) and the next write of the member list remove all of it.
  const timespec minute_ago{time(nullptr) - 60, 0};
  const timespec times[] = {minute_ago, minute_ago};
  for (const char* folder : {"", "/inbox", "/archive"}) {
    for (const auto& entry : fs::directory_iterator(root_ + folder)) {
      if (entry.path().filename().string().starts_with(".tovu-")) {
        ASSERT_EQ(utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
      }
    }
  }
  for (int listing = 0; listing * kMostLeftoversPerCall < kMaxKills; ++listing) ASSERT_TRUE(list_tasks(root_).ok());
  ASSERT_TRUE(write_members(root_, members_a()).ok());
  check_root(kills + 1);
  EXPECT_EQ(leftovers_, 0);
}

}  // namespace
}  // namespace tovu::testing
