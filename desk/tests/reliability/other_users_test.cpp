// Members sharing one machine, each with an account of their own and a private umask: the member
// list one of them rewrites stays readable by the others, and what one of them puts into a
// shared root cannot stall another's program or reach that member's own files.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reliability/child_process.h"
#include "reliability/helpers/shared_values.h"
#include "store/limits.h"
#include "store/members_file.h"
#include "store/task_file.h"
#include "store/temp_folder.h"

namespace tovu::testing {
namespace {

constexpr uid_t kWriter = 65534;  // nobody
constexpr gid_t kWriterGroup = 65534;
constexpr uid_t kReader = 2;  // bin: in none of the groups below
constexpr gid_t kReaderGroup = 2;
constexpr gid_t kTeamGroup = 100;
constexpr gid_t kOtherGroup = 1;

struct Outcome {
  bool ok;
  std::string output;
};

// Far past any answer of the store even on a busy machine; a call that waits on what it finds
// never answers at all.
constexpr auto kNoAnswer = std::chrono::seconds(30);

// Runs the helper as that user with a private umask and answers whether it succeeded and what
// it printed; a helper that has not finished by kNoAnswer is ended and counts as failed.
Outcome as_member(uid_t uid, gid_t gid, const std::string& groups, const std::string& action,
                  const std::string& root, const std::string& file = "",
                  const std::string& umask = "077") {
  std::vector<std::string> argv = {helper_path("as_member"),
                                   std::to_string(uid),
                                   std::to_string(gid),
                                   groups,
                                   umask,
                                   action,
                                   root};
  if (!file.empty()) argv.push_back(file);
  Pipe output;
  const pid_t pid = start_process(argv, -1, output.write_end());
  output.close_write();
  if (pid < 0) return {false, "could not start the helper"};
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + kNoAnswer;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{output.read_end(), POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0) {
      kill(pid, SIGKILL);
      wait_for(pid);
      return {false, text + "(no answer)"};
    }
    char buffer[256];
    const ssize_t got = read(output.read_end(), buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, got);
  }
  const int status = wait_for(pid);
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, text};
}

TEST(OtherUsers, RewrittenMemberListKeepsItsPermissionBitsAndGroupForTheOthers) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  const struct {
    const char* name;
    gid_t list_group;
    std::string writer_groups;
    gid_t expected_group;
    bool through_link;  // members.json a link to a list in another shared folder
  } cases[] = {
      {"writer in the list's group", kTeamGroup, std::to_string(kTeamGroup), kTeamGroup, false},
      {"writer outside the list's group", kOtherGroup, "-", kWriterGroup, false},
      {"list kept elsewhere through a link", kTeamGroup, std::to_string(kTeamGroup), kTeamGroup,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot temp;
    const std::string root = temp.path() + "/root";
    const std::string list =
        c.through_link ? temp.path() + "/shared/members.json" : root + "/members.json";
    ASSERT_TRUE(write_members(c.through_link ? temp.path() + "/shared" : root, members_b()).ok());
    ASSERT_TRUE(mkdir(root.c_str(), 0777) == 0 || errno == EEXIST);
    if (c.through_link) {
      ASSERT_EQ(symlink("../shared/members.json", (root + "/members.json").c_str()), 0);
      ASSERT_EQ(chmod((temp.path() + "/shared").c_str(), 0777), 0);
    }
    ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(root.c_str(), 0777), 0);
    ASSERT_EQ(chown(list.c_str(), 0, c.list_group), 0);
    ASSERT_EQ(chmod(list.c_str(), 0664), 0);

    const Outcome written = as_member(kWriter, kWriterGroup, c.writer_groups, "write", root);
    ASSERT_TRUE(written.ok) << written.output;
    struct stat info;
    ASSERT_EQ(stat(list.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kWriter);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(info.st_gid, c.expected_group);
    ASSERT_EQ(lstat((root + "/members.json").c_str(), &info), 0);
    EXPECT_EQ(S_ISLNK(info.st_mode), c.through_link);

    const Outcome read = as_member(kReader, kReaderGroup, "-", "read", root);
    EXPECT_TRUE(read.ok) << read.output;
    EXPECT_EQ(read.output, std::to_string(members_a().size()) + "\n");
  }
}

// Everything under a folder, links and pipes looked at but never followed or opened: what each
// entry is and what it holds or leads to.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::end(it);
       it.increment(error)) {
    const fs::path& path = it->path();
    const auto status = fs::symlink_status(path);
    std::string& what = entries[path.lexically_relative(folder).string()];
    if (fs::is_symlink(status)) {
      what = "link to " + fs::read_symlink(path).string();
    } else if (fs::is_regular_file(status)) {
      const auto size = fs::file_size(path);
      if (size > (1u << 20)) {
        what = "file of " + std::to_string(size) + " bytes";
      } else {
        std::ifstream in(path, std::ios::binary);
        what = "file " + std::string(std::istreambuf_iterator<char>(in), {});
      }
    } else {
      what = "kind " + std::to_string(static_cast<int>(status.type()));
    }
  }
  return entries;
}

constexpr uid_t kPlanter = kReader;

// Each takes the place of what is there.
void fifo(const std::string& path) {
  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << path;
  ASSERT_EQ(lchown(path.c_str(), kPlanter, kPlanter), 0) << path;
}

void plant_link(const std::string& to, const std::string& path) {
  std::filesystem::remove(path);
  std::filesystem::create_symlink(to, path);
  ASSERT_EQ(lchown(path.c_str(), kPlanter, kPlanter), 0) << path;
}

// Takes no room on disk.
void sparse(const std::string& path) {
  { std::ofstream created(path, std::ios::binary); }
  std::filesystem::resize_file(path, std::uintmax_t{2} << 30);
}

// A request whose body is NUL bytes up to `size`, each six bytes in an answer; takes no room on
// disk.
void nul_request(const std::string& path, std::uintmax_t size) {
  std::ofstream(path, std::ios::binary) << "---\ntitle: \"t\"\n---\n";
  std::filesystem::resize_file(path, size);
  ASSERT_EQ(lchown(path.c_str(), kPlanter, kPlanter), 0) << path;
}

constexpr std::uintmax_t kPlantedNulBytes = std::uintmax_t{31} << 20;

// The user's own link or folder in the shared root.
void own(const std::string& path) { ASSERT_EQ(lchown(path.c_str(), kWriter, kWriterGroup), 0); }

// The user keeps the member list and a note of theirs in folders of the root, through links of
// their own; `home` gets a private note and member list of the same names.
void own_links_through_folders(const std::string& r, const std::string& home) {
  namespace fs = std::filesystem;
  for (const char* folder : {"/docs", "/conf"}) {
    fs::create_directories(r + folder);
    own(r + folder);
  }
  std::ofstream(r + "/docs/mine.md") << "---\ntitle: \"shared note\"\n---\n";
  std::ofstream(r + "/conf/members.json") << "[\"A\"]";
  own(r + "/docs/mine.md");
  own(r + "/conf/members.json");
  fs::create_symlink("conf/members.json", r + "/members.json");
  fs::create_symlink("../docs/mine.md", r + "/inbox/mine.md");
  own(r + "/members.json");
  own(r + "/inbox/mine.md");
  std::ofstream(home + "/notes/mine.md") << "---\ntitle: \"private note\"\n---\n";
  std::ofstream(home + "/notes/members.json") << "[\"private\"]";
}

// The user's own files, a shared root both may write into, and another member who plants things
// there. Each planted thing against each operation: an answer within moments (never a wait on a
// pipe or a read without end), and nothing of the user's outside the root read, written or
// deleted; where the call fails, nothing in the root changes either.
TEST(OtherUsers, WhatAnotherMemberPlantsInARootGetsAPromptAnswerAndNeverReachesTheUsersFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  constexpr uid_t kUser = kWriter;
  constexpr gid_t kUserGroup = kWriterGroup;
  const std::string kRequest =
      "---\nfrom: \"A\"\nto: \"B\"\ntitle: \"t\"\ndue: \"\"\nref: \"\"\nstatus: open\n"
      "created: \"2026-03-05T09:07:02+09:00\"\n---\n\nbody\n";
  const std::string kNote = "---\ntitle: \"my note\"\n---\nprivate\n";
  const char* const kInvalid = "Invalid argument (os error 22)";
  const char* const kTooLarge = "File too large (os error 27)";
  const char* const kDenied = "Permission denied (os error 13)";

  struct Call {
    const char* action;
    const char* file;
    const char* answer;  // the error text, or with `ok` how the call's answer begins
    bool ok;
  };
  struct Case {
    const char* name;
    // Plants into the root `r` as the other member; `home` holds the user's own files.
    void (*plant)(const std::string& r, const std::string& home);
    std::vector<Call> calls;
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"a pipe as a request",
       [](const std::string& r, const std::string&) { fifo(r + "/inbox/x.md"); },
       {{"list", "", kInvalid, false},
        {"archive", "inbox/x.md", kInvalid, false},
        {"create", "", "inbox/task_", true}}},
      {"a link to a pipe as a request",
       [](const std::string& r, const std::string&) {
         fifo(r + "/pipe");
         plant_link("../pipe", r + "/inbox/x.md");
       },
       {{"list", "", kInvalid, false}, {"archive", "inbox/x.md", kInvalid, false}}},
      {"a pipe as the member list",
       [](const std::string& r, const std::string&) { fifo(r + "/members.json"); },
       {{"read", "", kInvalid, false}}},
      {"a link to an endless device as a request and as the member list",
       [](const std::string& r, const std::string&) {
         plant_link("/dev/zero", r + "/inbox/x.md");
         plant_link("/dev/urandom", r + "/members.json");
       },
       {{"list", "", kDenied, false},
        {"archive", "inbox/x.md", kDenied, false},
        {"read", "", kDenied, false},
        {"write", "", kDenied, false}}},
      {"a sparse 2 GiB request and member list",
       [](const std::string& r, const std::string&) {
         sparse(r + "/archive/x.md");
         sparse(r + "/members.json");
       },
       {{"list", "", kTooLarge, false},
        {"unarchive", "archive/x.md", kTooLarge, false},
        {"read", "", kTooLarge, false}}},
      {"a link to the user's own note as a request",
       [](const std::string& r, const std::string& home) {
         plant_link(home + "/note.md", r + "/inbox/plan.md");
       },
       {{"list", "", kDenied, false}, {"archive", "inbox/plan.md", kDenied, false}}},
      {"a link to the user's own file as the member list",
       [](const std::string& r, const std::string& home) {
         plant_link(home + "/note.md", r + "/members.json");
       },
       {{"read", "", kDenied, false}, {"write", "", kDenied, false}}},
      {"inbox a link to the user's notes folder",
       [](const std::string& r, const std::string& home) {
         fs::remove_all(r + "/inbox");
         plant_link(home + "/notes", r + "/inbox");
       },
       {{"list", "", kDenied, false},
        {"archive", "inbox/x.md", kDenied, false},
        {"create", "", kDenied, false},
        {"unarchive", "archive/README.md", kDenied, false}}},
      {"archive a link to the user's notes folder",
       [](const std::string& r, const std::string& home) {
         fs::remove_all(r + "/archive");
         plant_link(home + "/notes", r + "/archive");
       },
       {{"list", "", kDenied, false}, {"archive", "inbox/x.md", kDenied, false}}},
      {"the user's own links through the user's own folders",
       [](const std::string& r, const std::string& home) { own_links_through_folders(r, home); },
       {{"list", "", "3\n", true},
        {"read", "", "1\n", true},
        {"write", "", "\n", true},
        {"archive", "inbox/mine.md", "archive/mine.md\n", true}}},
      {"the folders of the user's own links swapped for links to the user's notes folder",
       [](const std::string& r, const std::string& home) {
         own_links_through_folders(r, home);
         for (const char* folder : {"/docs", "/conf"}) {
           fs::remove_all(r + folder);
           plant_link(home + "/notes", r + folder);
         }
       },
       {{"list", "", kDenied, false},
        {"read", "", kDenied, false},
        {"write", "", kDenied, false},
        {"archive", "inbox/mine.md", kDenied, false}}},
      {"a sparse 31 MiB request of NUL bytes",
       [](const std::string& r, const std::string&) {
         nul_request(r + "/inbox/n.md", kPlantedNulBytes);
       },
       {{"list", "", kTooLarge, false}, {"archive", "inbox/n.md", kTooLarge, false}}},
      {"four sparse 31 MiB requests of NUL bytes",
       [](const std::string& r, const std::string&) {
         for (int i = 0; i < 4; ++i) {
           nul_request(r + "/archive/n" + std::to_string(i) + ".md", kPlantedNulBytes);
         }
       },
       {{"list", "", kTooLarge, false}, {"unarchive", "archive/n0.md", kTooLarge, false}}},
      {"requests of NUL bytes each within a request's limit, answering more than a call may",
       [](const std::string& r, const std::string&) {
         // Room left for the header a move writes.
         constexpr std::size_t kSize = kMaxRequestBytes - 4096;
         for (std::size_t i = 0; i * kSize * 6 <= kMaxAnswerBytes; ++i) {
           nul_request(r + "/inbox/n" + std::to_string(i) + ".md", kSize);
         }
       },
       {{"list", "", kTooLarge, false}, {"archive", "inbox/n0.md", "archive/n0.md\n", true}}},
      {"a 31 MiB member list of empty names",
       [](const std::string& r, const std::string&) {
         std::string names = ",\"\"";
         while (names.size() < kPlantedNulBytes) names += names;
         names.front() = '[';
         std::ofstream(r + "/members.json") << names << "]";
         ASSERT_EQ(lchown((r + "/members.json").c_str(), kPlanter, kPlanter), 0);
       },
       {{"read", "", kTooLarge, false}}},
      {"the root another member's private folder",
       [](const std::string& r, const std::string&) {
         ASSERT_EQ(chown(r.c_str(), kPlanter, kPlanter), 0);
         ASSERT_EQ(chmod(r.c_str(), 0700), 0);
       },
       {{"list", "", "0\n", true}, {"read", "", "0\n", true}}},
      {"another request of the same name in archive",
       [](const std::string& r, const std::string&) {
         std::ofstream(r + "/archive/x.md") << "---\ncreated: \"2026-01-01T00:00:00+09:00\"\n---\n";
       },
       {{"archive", "inbox/x.md", "archive/x-2.md", true}}},
  };

  for (const Case& c : cases) {
    for (const Call& call : c.calls) {
      SCOPED_TRACE(std::string(c.name) + ": " + call.action + " " + call.file);
      TempRoot temp;
      const std::string root = temp.path() + "/root", home = temp.path() + "/home";
      ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
      for (const std::string& folder : {root, root + "/inbox", root + "/archive"}) {
        ASSERT_TRUE(fs::create_directories(folder));
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
      }
      std::ofstream(root + "/inbox/x.md") << kRequest;
      std::ofstream(root + "/archive/README.md") << kRequest;
      fs::create_directories(home + "/notes");
      std::ofstream(home + "/note.md") << kNote;
      std::ofstream(home + "/notes/x.md") << kNote;
      std::ofstream(home + "/notes/README.md") << kNote;
      c.plant(root, home);
      for (const auto& entry : fs::recursive_directory_iterator(home)) {
        ASSERT_EQ(lchown(entry.path().c_str(), kUser, kUserGroup), 0);
      }
      ASSERT_EQ(chown(home.c_str(), kUser, kUserGroup), 0);
      const auto home_before = snapshot(home), root_before = snapshot(root);

      const Outcome outcome = as_member(kUser, kUserGroup, "-", call.action, root, call.file);
      EXPECT_EQ(outcome.ok, call.ok) << outcome.output;
      if (call.ok) {
        EXPECT_TRUE(outcome.output.starts_with(call.answer)) << outcome.output;
      } else {
        EXPECT_EQ(outcome.output, std::string(call.answer) + "\n");
        EXPECT_EQ(snapshot(root), root_before);
      }
      EXPECT_EQ(snapshot(home), home_before);
    }
  }
}

// A shared root as a team sets it up: owned by root, the team's group, with the mode given
// (group-writable, usually with set-group-ID), and nothing in it yet.
std::string team_root(const TempRoot& temp, mode_t mode = 02775) {
  const std::string root = temp.path() + "/root";
  EXPECT_EQ(chmod(temp.path().c_str(), 0755), 0);
  EXPECT_EQ(mkdir(root.c_str(), 0700), 0);
  EXPECT_EQ(chown(root.c_str(), 0, kTeamGroup), 0);
  EXPECT_EQ(chmod(root.c_str(), mode), 0);
  return root;
}

struct Member {
  uid_t uid;
  gid_t gid;
};
constexpr Member kMemberA{kWriter, kWriterGroup};
constexpr Member kMemberB{kReader, kReaderGroup};

// Two members in the root's group, each at a umask of their own, in a root with or without
// set-group-ID, open to others or not: what one of them makes in the root, the other lists, reads,
// writes into and deletes from, and no request is ever left in both folders. All the store makes
// belongs to the root's group, is readable as the root is and writable by every user only where
// the root is.
TEST(OtherUsers, TwoMembersShareAGroupRootWhateverTheirUmaskWithoutAFailure) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  const struct {
    const char* name;
    mode_t root_mode;
    const char *umask_a, *umask_b;
  } roots[] = {
      {"a 2775 root, both members at the usual umask", 02775, "022", "022"},
      {"a 2775 root, one member at umask 077, the other at 000", 02775, "077", "000"},
      {"a 0775 root without set-group-ID", 0775, "022", "077"},
      {"a 2770 root", 02770, "000", "077"},
  };
  const std::string members = std::to_string(members_a().size());
  const struct {
    const char* name;
    bool by_a;
    const char* action;
    int request;            // which request, in the order of creation
    const char* requests;   // for `list`: how many it lists
  } steps[] = {
      {"A creates a request, which makes inbox", true, "create", 0, ""},
      {"A writes the member list", true, "write", -1, ""},
      {"B lists it", false, "list", -1, "1"},
      {"B reads the member list", false, "read", -1, ""},
      {"B creates one", false, "create", 1, ""},
      {"B rewrites the member list", false, "write", -1, ""},
      {"A reads it", true, "read", -1, ""},
      {"B completes A's, which makes archive", false, "archive", 0, ""},
      {"A lists both", true, "list", -1, "2"},
      {"A reopens it", true, "unarchive", 0, ""},
      {"A completes B's", true, "archive", 1, ""},
      {"B reopens it", false, "unarchive", 1, ""},
      {"A completes its own", true, "archive", 0, ""},
      {"B reopens A's", false, "unarchive", 0, ""},
      {"B lists both", false, "list", -1, "2"},
  };
  for (const auto& r : roots) {
    SCOPED_TRACE(r.name);
    TempRoot temp;
    const std::string root = team_root(temp, r.root_mode);
    std::vector<std::string> requests;  // file names
    for (const auto& step : steps) {
      SCOPED_TRACE(step.name);
      const std::string action = step.action;
      const std::string file = action == "archive"     ? "inbox/" + requests.at(step.request)
                               : action == "unarchive" ? "archive/" + requests.at(step.request)
                                                       : "";
      const Member who = step.by_a ? kMemberA : kMemberB;
      const Outcome outcome = as_member(who.uid, who.gid, std::to_string(kTeamGroup), action,
                                        root, file, step.by_a ? r.umask_a : r.umask_b);
      ASSERT_TRUE(outcome.ok) << outcome.output;
      const std::string answered = outcome.output.substr(0, outcome.output.find('\n'));
      if (action == "create") {
        requests.push_back(answered.substr(answered.find('/') + 1));
      } else if (action == "list") {
        EXPECT_EQ(answered, step.requests);
      } else if (action == "read") {
        EXPECT_EQ(answered, members);
      } else if (action != "write") {
        EXPECT_EQ(answered,
                  (action == "archive" ? "archive/" : "inbox/") + requests[step.request]);
      }
      std::set<std::string> both;
      const auto inbox = names_in(root + "/inbox"), archive = names_in(root + "/archive");
      std::set_intersection(inbox.begin(), inbox.end(), archive.begin(), archive.end(),
                            std::inserter(both, both.begin()));
      EXPECT_TRUE(both.empty()) << *both.begin() << " is in both folders";
    }
    struct stat info;
    for (const char* folder : {"/inbox", "/archive"}) {
      ASSERT_EQ(stat((root + folder).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, r.root_mode) << folder;
      EXPECT_EQ(info.st_gid, kTeamGroup) << folder;
    }
    std::vector<std::string> files = {root + "/members.json"};
    for (const char* folder : {"/inbox/", "/archive/"}) {
      for (const std::string& name : names_in(root + folder)) files.push_back(root + folder + name);
    }
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      ASSERT_EQ(stat(file.c_str(), &info), 0);
      EXPECT_EQ(info.st_gid, kTeamGroup);
      EXPECT_EQ(info.st_mode & (S_IRGRP | S_IROTH), r.root_mode & (S_IRGRP | S_IROTH));
      EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH) & ~r.root_mode, 0u);
      EXPECT_EQ(info.st_mode & S_IRUSR, S_IRUSR);
    }
  }
}

// A member's program that moves requests as that member, one at a time as it is asked.
class MemberAtWork {
 public:
  MemberAtWork(Member member, const std::string& root) {
    pid_ = start_process(
        {helper_path("as_member"), std::to_string(member.uid), std::to_string(member.gid),
         std::to_string(kTeamGroup), "022", "serve", root},
        asks_.read_end(), answers_.write_end());
    asks_.close_read();
    answers_.close_write();
  }
  ~MemberAtWork() {
    asks_.close_write();
    if (pid_ > 0) wait_for(pid_);
  }
  MemberAtWork(const MemberAtWork&) = delete;
  MemberAtWork& operator=(const MemberAtWork&) = delete;

  void ask(const std::string& action, const std::string& file) {
    const std::string line = action + " " + file + "\n";
    ASSERT_EQ(write(asks_.write_end(), line.data(), line.size()),
              static_cast<ssize_t>(line.size()));
  }

  // "ok " and the answered file, or "failed " and the error text; "(no answer)" when none came.
  std::string answer() {
    const auto deadline = std::chrono::steady_clock::now() + kNoAnswer;
    for (;;) {
      if (const auto end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{answers_.read_end(), POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        return "(no answer)";
      }
      char buffer[256];
      const ssize_t got = read(answers_.read_end(), buffer, sizeof buffer);
      if (got <= 0) return "(no answer)";
      pending_.append(buffer, got);
    }
  }

 private:
  Pipe asks_, answers_;
  pid_t pid_ = -1;
  std::string pending_;
};

void put_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(chown(path.c_str(), kMemberA.uid, kTeamGroup), 0);
  ASSERT_EQ(chmod(path.c_str(), 0664), 0);
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two members move one request at the same moment, round after round: one move wins, and the
// request ends in exactly one place, once, its whole text in that folder's state; nothing else
// is left in either folder. A move that loses fails as one whose request another member moved.
TEST(OtherUsers, TwoMembersMovingOneRequestAtOnceLeaveItInExactlyOnePlace) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  constexpr int kRounds = 200;
  const char* const kMovedMeanwhile = "failed No such file or directory (os error 2)";
  Task request;
  request.from = "佐藤";
  request.to = "鈴木";
  request.title = "同じ依頼";
  request.body = "本文";
  request.created = "2026-03-05T09:07:02+09:00";
  request.status = "open";
  const std::string open_text = render_task(request);
  request.status = "done";
  const std::string done_text = render_task(request);
  const std::string hand_written = "---\ntitle: 手書き\nfrom: 佐藤\n---\n本文\n";
  auto hand_task = parse_task(hand_written, "inbox/x.md");
  ASSERT_TRUE(hand_task.has_value());
  hand_task->status = "done";
  const std::string hand_done = render_task(*hand_task);

  const struct {
    const char* name;
    std::string inbox, archive;          // the texts of x.md before the round; empty: none
    const char *a_action, *b_action;     // both move x.md
    std::string open_after, done_after;  // the texts of x.md in inbox and in archive after it
    bool one_fails;  // the other way round, both may succeed one after the other
  } cases[] = {
      {"in both folders with the same created: A completes while B reopens", open_text, done_text,
       "archive", "unarchive", open_text, done_text, false},
      {"written by hand without created: both complete it", hand_written, "", "archive", "archive",
       "", hand_done, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot temp;
    const std::string root = team_root(temp);
    for (const char* folder : {"/inbox", "/archive"}) {
      ASSERT_EQ(mkdir((root + folder).c_str(), 02775), 0);
      ASSERT_EQ(chmod((root + folder).c_str(), 02775), 0);
    }
    MemberAtWork a(kMemberA, root), b(kMemberB, root);
    int both_succeeded = 0;
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      for (const char* folder : {"/inbox/", "/archive/"}) {
        for (const std::string& name : names_in(root + folder)) {
          std::filesystem::remove(root + folder + name);
        }
      }
      if (!c.inbox.empty()) put_file(root + "/inbox/x.md", c.inbox);
      if (!c.archive.empty()) put_file(root + "/archive/x.md", c.archive);
      const auto from = [](const std::string& action) {
        return action == "archive" ? "inbox/x.md" : "archive/x.md";
      };
      a.ask(c.a_action, from(c.a_action));
      b.ask(c.b_action, from(c.b_action));
      const std::string answers[] = {a.answer(), b.answer()};

      const auto inbox = names_in(root + "/inbox"), archive = names_in(root + "/archive");
      ASSERT_EQ(inbox.size() + archive.size(), 1u)
          << "inbox: " << ::testing::PrintToString(inbox)
          << " archive: " << ::testing::PrintToString(archive) << "; answers: " << answers[0]
          << " / " << answers[1];
      const bool open = !inbox.empty();
      const std::string place = open ? "inbox/x.md" : "archive/x.md";
      ASSERT_EQ(*(open ? inbox : archive).begin(), "x.md");
      EXPECT_EQ(read_text(root + "/" + place), open ? c.open_after : c.done_after);
      int succeeded = 0;
      for (const std::string& answer : answers) {
        if (answer.starts_with("ok ")) {
          ++succeeded;
        } else {
          EXPECT_EQ(answer, kMovedMeanwhile);
        }
      }
      ASSERT_GE(succeeded, 1) << answers[0] << " / " << answers[1];
      if (succeeded == 1) {
        EXPECT_TRUE(answers[0] == "ok " + place || answers[1] == "ok " + place)
            << answers[0] << " / " << answers[1] << "; the request is in " << place;
      }
      if (succeeded == 2) ++both_succeeded;
      if (c.one_fails) {
        EXPECT_EQ(succeeded, 1);
      }
    }
    std::cout << "[ figures  ] " << c.name << ": both moves succeeded, one after the other, in "
              << both_succeeded << " of " << kRounds << " rounds\n";
  }
}

}  // namespace
}  // namespace tovu::testing
