// What one call costs when another member has planted files in a root, beside an ordinary
// listing: sparse request files whose body is NUL bytes (each NUL is six bytes in the answer),
// many request files of NULs each of 1 MiB, many empty files, and member lists of empty names. Each
// call runs in a child process of its own, which prints the call's time (the store call and the
// JSON answer the page would get), its answer's size or error text, and the process's peak memory
// above what it held before the call. Run it from a build folder; it works in a temporary folder.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench_folder.h"
#include "store/file_system.h"
#include "store/json_forms.h"
#include "store/members_file.h"
#include "store/task_file.h"
#include "store/task_ops.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOrdinaryRequests = 20'000;
constexpr int kEmptyFiles = 40'001;
constexpr std::uintmax_t kPlantedBytes = std::uintmax_t{31} << 20;
constexpr std::size_t kMiB = std::size_t{1} << 20;

// kB of the process's memory, from the line `key` of /proc/self/status ("VmRSS:", "VmHWM:").
long status_kb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      long kb = 0;
      status >> kb;
      return kb;
    }
  }
  return -1;
}

struct Answer {
  bool ok;
  std::string text;  // the JSON answer, or the error text
};

// Runs `call` in a child process and prints one line of figures for it.
void measure(const char* what, const std::function<Answer()>& call) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    const long before_kb = status_kb("VmRSS:");
    const auto start = Clock::now();
    const Answer answer = call();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const long peak_kb = status_kb("VmHWM:");
    std::printf("  %-52s %9.1f ms  %7.1f MB peak  ", what, ms, (peak_kb - before_kb) / 1024.0);
    if (answer.ok) {
      std::printf("answer of %.1f MB\n", answer.text.size() / 1e6);
    } else {
      std::printf("\"%s\"\n", answer.text.c_str());
    }
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

Answer listing(const std::string& root) {
  auto tasks = tovu::list_tasks(root);
  if (!tasks) return {false, tasks.error()};
  return {true, tovu::tasks_to_json(*tasks)};
}

Answer members(const std::string& root) {
  auto read = tovu::read_members(root);
  if (!read) return {false, read.error()};
  return {true, tovu::members_to_json(*read)};
}

const char kHeader[] = "---\nfrom: \"A\"\nto: \"B\"\ntitle: \"t\"\n---\n";

// A request whose body is NUL bytes up to `size`; sparse, so it takes no room on disk.
void nul_request(const std::string& path, std::uintmax_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  { std::ofstream(path, std::ios::binary) << kHeader; }
  std::filesystem::resize_file(path, size);
}

// A member list of empty names, about `size` bytes.
void empty_names(const std::string& root, std::size_t size) {
  std::filesystem::create_directories(root);
  std::string text = "[\"\"";
  while (text.size() + 4 < size) text += ",\"\"";
  text += "]";
  std::ofstream(root + "/members.json", std::ios::binary) << text;
}

tovu::Task ordinary_task(int i) {
  tovu::Task task;
  task.from = "佐藤";
  task.to = "鈴木";
  task.title = "見積書の確認 " + std::to_string(i);
  task.due = "2026-04-30";
  task.ref = "https://example.com/share/" + std::to_string(i);
  task.status = i % 5 == 0 ? "done" : "open";
  task.created = "2026-03-05T09:07:02.500+09:00";
  task.body = "金額と納期をご確認ください。";
  return task;
}

void ordinary_root(const std::string& root) {
  for (const char* folder : {"inbox", "archive"}) {
    std::filesystem::create_directories(tovu::join_path(root, folder));
  }
  std::size_t bytes = 0;
  for (int i = 0; i < kOrdinaryRequests; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/task_20260305%06d_x.md", i % 5 == 0 ? "archive" : "inbox",
                  i);
    const std::string text = tovu::render_task(ordinary_task(i));
    std::ofstream(tovu::join_path(root, name), std::ios::binary) << text;
    bytes += text.size();
  }
  std::printf("(%d ordinary requests: %.1f MB)\n", kOrdinaryRequests, bytes / 1e6);
}

}  // namespace

int main() {
  const auto made = bench::make_bench_folder("tovu-planted");
  if (!made) return 1;
  const std::string root = *made;
  const auto at = [&](const char* name) { return tovu::join_path(root, name); };

  ordinary_root(at("ordinary"));
  nul_request(at("one/inbox/task_x.md"), kPlantedBytes);
  for (int i = 0; i < 4; ++i) {
    nul_request(at("four/inbox/task_") + std::to_string(i) + ".md", kPlantedBytes);
  }
  for (int i = 0; i < 64; ++i) {
    nul_request(at("many/inbox/task_") + std::to_string(i) + ".md", kMiB - 1);
  }
  std::filesystem::create_directories(at("empty/inbox"));
  for (int i = 0; i < kEmptyFiles; ++i) {
    std::ofstream(at("empty/inbox/") + std::to_string(i) + ".md");
  }
  empty_names(at("members31"), kPlantedBytes);
  empty_names(at("members256k"), 256 << 10);

  // The ordinary root's files into the page cache, as for a listing every few seconds.
  if (const pid_t warming = ::fork(); warming == 0) {
    (void)listing(at("ordinary"));
    ::_exit(0);
  } else {
    ::waitpid(warming, nullptr, 0);
  }

  std::printf("one call each, in a process of its own\n");
  measure("list_tasks, 20,000 ordinary requests", [&] { return listing(at("ordinary")); });
  measure("list_tasks, 1 sparse 31 MiB request of NULs", [&] { return listing(at("one")); });
  measure("list_tasks, 4 sparse 31 MiB requests of NULs", [&] { return listing(at("four")); });
  measure("list_tasks, 64 requests of NULs, each 1 MiB - 1", [&] { return listing(at("many")); });
  measure("list_tasks, 40,001 empty files named like requests",
          [&] { return listing(at("empty")); });
  measure("read_members, 31 MiB of empty names", [&] { return members(at("members31")); });
  measure("read_members, 256 KiB of empty names", [&] { return members(at("members256k")); });

  std::filesystem::remove_all(root);
  return 0;
}
