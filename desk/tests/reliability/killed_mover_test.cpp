// Members' programs stopped before each change they make to a folder's names, and killed there,
// alone or while another member moves the same request: the other member's next listing still
// shows the request, in one folder or both but never twice in one, with its whole text, and what
// the dead program left is gone once it is stale. A program stopped there and left alive keeps
// all it uses, however old, and finishes its move.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reliability/child_process.h"
#include "reliability/helpers/shared_values.h"
#include "store/task_file.h"

namespace tovu::testing {
namespace {

namespace fs = std::filesystem;

struct Member {
  uid_t uid;
  gid_t gid;
};
constexpr Member kMemberA{65534, 65534};  // nobody
constexpr Member kMemberB{2, 2};          // bin
constexpr gid_t kTeamGroup = 100;

// Far past any step of the store even on a busy machine.
constexpr auto kNoAnswer = std::chrono::seconds(30);
constexpr const char* kChange = "change: ";
const std::string kMovedMeanwhile = "No such file or directory (os error 2)\n";

// A member's program doing one call as that member at the usual umask; stepped, it stops before
// each change of names it makes, until it is let go on or killed.
class SteppedMember {
 public:
  SteppedMember(Member who, const std::string& root, const std::string& action,
                const std::string& file, bool stepped = true) {
    std::vector<std::string> argv = {helper_path("as_member"),
                                     std::to_string(who.uid),
                                     std::to_string(who.gid),
                                     std::to_string(kTeamGroup),
                                     "022",
                                     action,
                                     root};
    if (!file.empty()) argv.push_back(file);
    std::vector<std::string> environment;
    if (stepped) environment.push_back(std::string("LD_PRELOAD=") + TOVU_STOP_BEFORE_CHANGES);
    pid_ = start_process(argv, -1, output_.write_end(), changes_.write_end(), environment);
    output_.close_write();
    changes_.close_write();
    if (pid_ < 0) ADD_FAILURE() << "could not start the helper";
    ended_ = pid_ < 0;
  }
  ~SteppedMember() { kill_it(); }
  SteppedMember(const SteppedMember&) = delete;
  SteppedMember& operator=(const SteppedMember&) = delete;

  // Lets it go on until it has made `changes` changes and stops before the next, or ends.
  void run_until(int changes) {
    while (!ended_ && !(stopped_ && made() >= changes)) {
      if (stopped_) {
        ::kill(pid_, SIGCONT);
        stopped_ = false;
      }
      wait_for_stop_or_end();
    }
  }
  void run_to_end() { run_until(INT_MAX); }

  // Killed where it stands; false when it had ended already.
  bool kill_it() {
    if (ended_) return false;
    ::kill(pid_, SIGKILL);
    wait_for(pid_);
    ended_ = true;
    return true;
  }

  bool ended() const { return ended_; }
  // Once it ended by itself: what it printed.
  std::string answer() {
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(output_.read_end(), buffer, sizeof buffer)) > 0;) {
      text.append(buffer, got);
    }
    return text;
  }
  // The changes it made and the one it stands before, for a failure's message.
  const std::string& log() const { return log_; }

 private:
  int made() const { return stops_ - (stopped_ ? 1 : 0); }

  void wait_for_stop_or_end() {
    const auto deadline = std::chrono::steady_clock::now() + kNoAnswer;
    for (;;) {
      if (const auto end = pending_.find('\n'); end != std::string::npos) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        log_ += line + "\n";
        if (!line.starts_with(kChange)) continue;  // anything else it says, kept for the log
        int status = 0;
        ASSERT_EQ(waitpid(pid_, &status, WUNTRACED), pid_);
        ASSERT_TRUE(WIFSTOPPED(status)) << "wait status " << status;
        stopped_ = true;
        ++stops_;
        return;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{changes_.read_end(), POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        kill_it();
        FAIL() << "no change and no end within the time limit:\n" << log_;
      }
      char buffer[512];
      const ssize_t got = ::read(changes_.read_end(), buffer, sizeof buffer);
      if (got <= 0) {
        wait_for(pid_);
        ended_ = true;
        return;
      }
      pending_.append(buffer, got);
    }
  }

  Pipe output_, changes_;
  pid_t pid_ = -1;
  bool ended_ = false, stopped_ = false;
  int stops_ = 0;
  std::string pending_, log_;
};

std::string rendered(const char* status) {
  Task request = creator_request("moved", 1);
  request.created = "2026-03-05T09:07:02.500+09:00";
  request.status = status;
  return render_task(request);
}
const std::string kOpen = rendered("open"), kDone = rendered("done");

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool is_private(const std::string& name) { return name.starts_with(".tovu-"); }

// A group root as a team sets it up, with both request folders and x.md in those given.
class Root {
 public:
  Root(const std::string& inbox, const std::string& archive) : path_(temp_.path() + "/root") {
    EXPECT_EQ(chmod(temp_.path().c_str(), 0755), 0);
    for (const std::string folder : {"", "/inbox", "/archive"}) {
      const std::string path = path_ + folder;
      EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
      EXPECT_EQ(chown(path.c_str(), 0, kTeamGroup), 0);
      EXPECT_EQ(chmod(path.c_str(), 02775), 0);
    }
    put("inbox", inbox);
    put("archive", archive);
  }
  const std::string& path() const { return path_; }

  // The request files of a folder, and whether anything of the store's own is there.
  std::vector<std::string> requests(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(path_ + "/" + folder, missing)) {
      const std::string name = entry.path().filename().string();
      if (!is_private(name)) names.push_back(name);
    }
    return names;
  }
  std::vector<std::string> private_entries() const {
    std::vector<std::string> found;
    for (const char* folder : {"", "/inbox", "/archive"}) {
      std::error_code missing;
      for (const auto& entry : fs::directory_iterator(path_ + folder, missing)) {
        if (is_private(entry.path().filename().string())) found.push_back(entry.path());
      }
    }
    return found;
  }
  // What the store left under its own names is older than any call, by a minute.
  void age_private_entries() const {
    const timespec minute_ago{time(nullptr) - 60, 0};
    const timespec times[] = {minute_ago, minute_ago};
    for (const std::string& entry : private_entries()) {
      EXPECT_EQ(utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry;
    }
  }

 private:
  void put(const std::string& folder, const std::string& text) {
    if (text.empty()) return;
    const std::string path = path_ + "/" + folder + "/x.md";
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(chown(path.c_str(), kMemberA.uid, kTeamGroup), 0);
    EXPECT_EQ(chmod(path.c_str(), 0664), 0);
  }

  TempRoot temp_;
  std::string path_;
};

// How many requests a member's listing shows; -1 when it fails.
int listed_by(Member who, const Root& root) {
  SteppedMember listing(who, root.path(), "list", "", false);
  listing.run_to_end();
  const std::string answer = listing.answer();
  EXPECT_TRUE(answer.ends_with("\n")) << answer;
  try {
    return std::stoi(answer);
  } catch (...) {
    ADD_FAILURE() << "the listing failed: " << answer;
    return -1;
  }
}

// After a member's program died: `lister`'s next listing shows the request, in one folder or in
// both with that folder's whole text, and no claimed file is left hidden. With `then`, once what
// the dead program left is stale, the next listing by `then` removes all of it. `planted`, when
// given, is the text of another file under x.md in archive, which stays.
void expect_request_listed(const Root& root, Member lister, std::optional<Member> then = {},
                           const char* planted = nullptr) {
  const int listed = listed_by(lister, root);
  int files = 0;
  for (const auto& [folder, text] : {std::pair{"inbox", kOpen}, std::pair{"archive", kDone}}) {
    std::vector<std::string> names;
    for (const std::string& name : root.requests(folder)) {
      const std::string there = read_text(root.path() + "/" + folder + "/" + name);
      if (planted != nullptr && there == planted) continue;
      EXPECT_EQ(there, text) << folder << "/" << name;
      names.push_back(name);
    }
    EXPECT_LE(names.size(), 1u) << "copies in " << folder;
    files += static_cast<int>(names.size());
  }
  ASSERT_GE(files, 1) << "the request is listed nowhere";
  EXPECT_EQ(listed, files);
  for (const std::string& entry : root.private_entries()) {
    if (entry.ends_with(".claim")) {
      EXPECT_TRUE(fs::is_empty(entry)) << entry << " still holds";
    }
  }
  if (!then) return;
  root.age_private_entries();
  EXPECT_EQ(listed_by(*then, root), listed);
  EXPECT_EQ(root.private_entries(), std::vector<std::string>{});
}

// Each of two members moves the request at the same moment.
struct Race {
  const char* name;
  std::string inbox, archive;  // the texts of x.md before; empty: none
  const char *a_action, *b_action;
};
const Race kRaces[] = {
    {"A completes while B reopens, the request in inbox", kOpen, "", "archive", "unarchive"},
    {"A completes while B reopens, the request in both folders", kOpen, kDone, "archive",
     "unarchive"},
    {"A reopens while B completes, the request in archive", "", kDone, "unarchive", "archive"},
    {"both complete it", kOpen, "", "archive", "archive"},
};

std::string source_of(const std::string& action) {
  return action == "archive" ? "inbox/x.md" : "archive/x.md";
}

enum Round { kEnded = 0, kKilled = 1, kOtherDone = 2 };

// One interleaving. Each program reads as soon as it starts and stops before its first change.
// With `first` set, the member to be killed starts and makes that many changes, then the other
// starts and makes its whole move; else the other starts and makes `other` changes, then the
// first starts. The first then goes on to `killed_at` changes and is killed before the next, and
// the other finishes. Says whether the first was killed there (it may have ended before), and
// whether the other had ended before the first went on.
int race_round(const Race& race, bool a_killed, std::optional<int> first, int other,
               int killed_at) {
  SCOPED_TRACE(std::string(a_killed ? "A" : "B") + " killed after " + std::to_string(killed_at) +
               " changes; " +
               (first ? "the other's whole move after its first " + std::to_string(*first)
                      : std::to_string(other) + " changes of the other's before it started"));
  Root root(race.inbox, race.archive);
  const Member a = a_killed ? kMemberA : kMemberB, b = a_killed ? kMemberB : kMemberA;
  const char* a_action = a_killed ? race.a_action : race.b_action;
  const char* b_action = a_killed ? race.b_action : race.a_action;
  std::optional<SteppedMember> dying, surviving;
  const auto start_dying = [&] { dying.emplace(a, root.path(), a_action, source_of(a_action)); };
  const auto start_surviving = [&] {
    surviving.emplace(b, root.path(), b_action, source_of(b_action));
  };
  if (first) {
    start_dying();
    dying->run_until(*first);
    start_surviving();
    surviving->run_to_end();
  } else {
    start_surviving();
    surviving->run_until(other);
    start_dying();
  }
  const int other_done = surviving->ended() ? kOtherDone : 0;
  dying->run_until(killed_at);
  const std::string log = dying->log();
  if (!dying->kill_it()) return kEnded | other_done;
  surviving->run_to_end();
  const std::string answer = surviving->answer();
  EXPECT_TRUE(answer == "archive/x.md\n" || answer == "inbox/x.md\n" || answer == kMovedMeanwhile)
      << answer;
  expect_request_listed(root, b);
  if (::testing::Test::HasFailure()) {
    ADD_FAILURE() << "the killed member's changes:\n"
                  << log << "the other's:\n"
                  << surviving->log();
  }
  return kKilled | other_done;
}

void PrintTo(const Race& race, std::ostream* out) { *out << race.name; }

class KilledMover : public ::testing::TestWithParam<Race> {
 protected:
  // Counts the rounds in which a member was killed.
  void count(int round) { kills_ += round & kKilled; }
  void TearDown() override {
    if (HasFailure() || IsSkipped()) return;
    // A move makes six changes at least, and the first member's move always gets under way.
    EXPECT_GE(kills_, 2 * 6);
    std::cout << "[ figures  ] " << kills_ << " interleavings, one member killed in each\n";
  }
  int kills_ = 0;
};

// The other member's whole move between any two changes of the killed one.
TEST_P(KilledMover, TheOthersWholeMoveBetweenAnyTwoChangesOfTheKilledOneLeavesTheRequestListed) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  // The interleavings run in full in the plain build; under the sanitizers, where each program
  // starts slowly, one race walks the same store code.
  if (kSanitized && std::string_view(GetParam().name) != kRaces[0].name)
    GTEST_SKIP() << "one race under the sanitizers";
  for (const bool a_killed : {true, false}) {
    for (int first = 0;; ++first) {
      int killed_at = first;
      for (int round = kKilled; round & kKilled; ++killed_at) {
        round = race_round(GetParam(), a_killed, first, 0, killed_at);
        if (HasFailure()) return;
        count(round);
      }
      if (killed_at == first + 1) break;
    }
  }
}

// Any part of the other member's move before the killed one starts.
TEST_P(KilledMover, PartOfTheOthersMoveBeforeTheKilledOneStartsLeavesTheRequestListed) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  if (kSanitized) GTEST_SKIP() << "each program starts slowly under the sanitizers";
  for (const bool a_killed : {true, false}) {
    for (int other = 0;; ++other) {
      int round = kKilled;
      for (int killed_at = 0; round & kKilled; ++killed_at) {
        round = race_round(GetParam(), a_killed, std::nullopt, other, killed_at);
        if (HasFailure()) return;
        count(round);
      }
      if (round & kOtherDone) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Races, KilledMover, ::testing::ValuesIn(kRaces),
                         [](const auto& info) { return "race" + std::to_string(info.index); });

// One member alone, its move's destination free, taken by another file, or holding the request
// already (a deletion that failed left it).
struct Alone {
  const char* name;
  std::string inbox, archive;
  const char* action;
  const char* other_file;  // planted as "x.md" in the destination; null: none
};
const Alone kAlone[] = {
    {"completing", kOpen, "", "archive", nullptr},
    {"reopening", "", kDone, "unarchive", nullptr},
    {"completing into a name another file takes", kOpen, "", "archive", "another"},
    {"completing the request left in both folders", kOpen, kDone, "archive", nullptr},
};

TEST(KilledMoverAlone, KilledBeforeEachChangeTheRequestStaysListedAndLeftoversGoOnceStale) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  // Under the sanitizers, where each program starts slowly, the two directions alone.
  const std::size_t cases = kSanitized ? 2 : std::size(kAlone);
  for (const Alone& alone : std::span(kAlone, cases)) {
    for (int killed_at = 0;; ++killed_at) {
      SCOPED_TRACE(std::string(alone.name) + ", killed after " + std::to_string(killed_at) +
                   " changes");
      Root root(alone.inbox, alone.archive);
      const std::string destination =
          alone.action == std::string("archive") ? "/archive" : "/inbox";
      if (alone.other_file != nullptr) {
        std::ofstream(root.path() + destination + "/x.md") << alone.other_file;
      }
      SteppedMember dying(kMemberA, root.path(), alone.action, source_of(alone.action));
      dying.run_until(killed_at);
      if (!dying.kill_it()) {
        EXPECT_GE(killed_at, 6) << "fewer changes than a move makes:\n" << dying.log();
        break;
      }
      expect_request_listed(root, kMemberB, kMemberB, alone.other_file);
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << dying.log();
        return;
      }
    }
  }
}

// A member's program stopped before each change and left alive: what it made under the store's
// own names, made older than any call, stays through the other member's listing, and the move
// then finishes with the request in one place and nothing left.
TEST(KilledMoverAlone, WhatALiveMoveUsesStaysHoweverOldAndTheMoveFinishes) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  if (kSanitized) GTEST_SKIP() << "each program starts slowly under the sanitizers";
  for (const bool make_archive : {false, true}) {
    for (int stopped_at = 0;; ++stopped_at) {
      SCOPED_TRACE(std::string(make_archive ? "archive made by the move" : "archive there") +
                   ", stopped after " + std::to_string(stopped_at) + " changes");
      Root root(kOpen, "");
      if (make_archive) fs::remove(root.path() + "/archive");
      SteppedMember member(kMemberA, root.path(), "archive", "inbox/x.md");
      member.run_until(stopped_at);
      if (member.ended()) {
        EXPECT_GE(stopped_at, 6) << "fewer changes than a move makes:\n" << member.log();
        break;
      }
      const auto kept = root.private_entries();
      root.age_private_entries();
      EXPECT_GE(listed_by(kMemberB, root), 1);
      EXPECT_EQ(root.private_entries(), kept);
      member.run_to_end();
      EXPECT_EQ(member.answer(), "archive/x.md\n") << member.log();
      EXPECT_EQ(root.requests("inbox"), std::vector<std::string>{});
      EXPECT_EQ(root.requests("archive"), std::vector<std::string>{"x.md"});
      EXPECT_EQ(read_text(root.path() + "/archive/x.md"), kDone);
      EXPECT_EQ(root.private_entries(), std::vector<std::string>{});
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tovu::testing
