// Cost of the store against the file reads underneath it: lists a root of 10,000 request files
// with list_tasks and with bare open/read/close of the same files, lists a folder where one large
// file sorts before 2,000 small ones against listing the two apart, lists 2,000 small ones beside
// a sparse 2 GiB file (refused as too large) against the small ones alone, then times create_task
// and archive_task. Prints its figures; run it from a build folder, it works in a temporary folder.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "store/file_system.h"
#include "store/limits.h"
#include "store/task_file.h"
#include "store/task_ops.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequestFiles = 10'000;
constexpr int kArchived = 2'000;  // of those, in archive; the rest in inbox
constexpr int kListingRuns = 15;
constexpr int kCalls = 1'000;
constexpr int kSmallBesideLarge = 2'000;
constexpr std::size_t kLargeBody = tovu::kMaxRequestBytes - 4096;  // the largest request read
constexpr int kLargeRuns = 7;

const char* const kNames[] = {"佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "山本", "中村"};

tovu::Task realistic_task(int i) {
  tovu::Task task;
  task.from = kNames[i % 8];
  task.to = kNames[(i + 3) % 8];
  task.title = "第" + std::to_string(i) + "四半期の見積書を確認してください (v" +
               std::to_string(i % 7) + ")";
  task.due = "2026-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10);
  task.ref = "https://example.com/share/docs/" + std::to_string(i) + "/見積書.xlsx";
  task.status = i < kArchived ? "done" : "open";
  task.created = "2026-03-05T09:07:02." + std::to_string(100 + i % 900) + "+09:00";
  task.body =
      "お疲れさまです。\n添付の見積書、金額と納期をご確認ください。\n"
      "問題なければ今週中に先方へ送ります。\n- 金額: 1,200,000円\n- 納期: 4月末";
  return task;
}

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Opens and reads every file whole, as cheaply as the system allows; answers the bytes read.
std::size_t read_raw(const std::vector<std::string>& paths) {
  static char buffer[1 << 16];
  std::size_t total = 0;
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) total += static_cast<std::size_t>(got);
    ::close(fd);
  }
  return total;
}

void write_request(const std::string& folder, const std::string& name, const tovu::Task& task) {
  std::filesystem::create_directories(folder);
  std::FILE* file = std::fopen(tovu::join_path(folder, name).c_str(), "wb");
  const std::string text = tovu::render_task(task);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

double listing_ms(const std::string& root, std::size_t expected) {
  const auto start = Clock::now();
  const auto tasks = tovu::list_tasks(root);
  const double ms = milliseconds_since(start);
  if (!tasks.ok() || tasks->size() != expected) {
    std::fprintf(stderr, "listing %s failed: %s\n", root.c_str(),
                 tasks.ok() ? "wrong count" : tasks.error().c_str());
    std::exit(1);
  }
  return ms;
}

// One large request file sorting first in an archive of small ones, against the small ones
// alone plus the large one alone: every file should cost the same wherever it sorts.
void large_file_among_small(const std::string& base) {
  const std::string mixed = tovu::join_path(base, "mixed"), small = tovu::join_path(base, "small"),
                    large = tovu::join_path(base, "large");
  tovu::Task big = realistic_task(0);
  big.body.assign(kLargeBody, 'x');
  for (const std::string& root : {mixed, large}) {
    write_request(tovu::join_path(root, "archive"), "task_00000000000000_large.md", big);
  }
  for (int i = 0; i < kSmallBesideLarge; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "task_20260305%06d_small.md", i);
    for (const std::string& root : {mixed, small}) {
      write_request(tovu::join_path(root, "archive"), name, realistic_task(i));
    }
  }
  listing_ms(mixed, kSmallBesideLarge + 1);  // warm the page cache
  // Taken in turns, so that a busy machine weighs on both sides alike.
  std::vector<double> mixed_runs, small_runs, large_runs;
  for (int run = 0; run < kLargeRuns; ++run) {
    mixed_runs.push_back(listing_ms(mixed, kSmallBesideLarge + 1));
    small_runs.push_back(listing_ms(small, kSmallBesideLarge));
    large_runs.push_back(listing_ms(large, 1));
  }
  const double mixed_ms = median(mixed_runs), small_ms = median(small_runs),
               large_ms = median(large_runs);
  std::printf("one %zu KiB file sorting before %d small ones, median of %d runs\n",
              kLargeBody >> 10, kSmallBesideLarge, kLargeRuns);
  std::printf("  list_tasks, together:       %8.2f ms\n", mixed_ms);
  std::printf("  small alone + large alone:  %8.2f ms (%.2f + %.2f)\n", small_ms + large_ms,
              small_ms, large_ms);
  std::printf("  ratio together / apart:     %8.2f  (goal <= 1.2)\n",
              mixed_ms / (small_ms + large_ms));
}

// The same small requests with and without a sparse 2 GiB file sorting after them: the listing
// that meets it fails with its text, and costs no more than the one without it.
void over_limit_beside_small(const std::string& base) {
  const std::string beside = tovu::join_path(base, "beside"),
                    alone = tovu::join_path(base, "alone");
  for (int i = 0; i < kSmallBesideLarge; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "task_20260305%06d_small.md", i);
    for (const std::string& root : {beside, alone}) {
      write_request(tovu::join_path(root, "inbox"), name, realistic_task(i));
    }
  }
  const std::string huge = tovu::join_path(beside, "inbox/task_99999999999999_huge.md");
  std::fclose(std::fopen(huge.c_str(), "wb"));
  std::filesystem::resize_file(huge, std::uintmax_t{2} << 30);  // takes no room on disk
  std::string refusal;
  const auto refused_ms = [&] {
    const auto start = Clock::now();
    const auto tasks = tovu::list_tasks(beside);
    const double ms = milliseconds_since(start);
    if (tasks.ok()) {
      std::fprintf(stderr, "listing beside a 2 GiB file did not fail\n");
      std::exit(1);
    }
    refusal = tasks.error();
    return ms;
  };
  refused_ms();  // warm the page cache
  std::vector<double> beside_runs, alone_runs;
  for (int run = 0; run < kLargeRuns; ++run) {
    beside_runs.push_back(refused_ms());
    alone_runs.push_back(listing_ms(alone, kSmallBesideLarge));
  }
  const double beside_ms = median(beside_runs), alone_ms = median(alone_runs);
  std::printf("%d small files beside a sparse 2 GiB one, median of %d runs\n", kSmallBesideLarge,
              kLargeRuns);
  std::printf("  list_tasks, beside it:      %8.2f ms (\"%s\")\n", beside_ms, refusal.c_str());
  std::printf("  list_tasks, without it:     %8.2f ms\n", alone_ms);
  std::printf("  ratio beside / without:     %8.2f  (goal <= 1.2)\n", beside_ms / alone_ms);
}

}  // namespace

int main() {
  const auto made = bench::make_bench_folder("tovu-bench");
  if (!made) return 1;
  const std::string root = *made;

  // The root: request files written in the store's own layout.
  std::vector<std::string> paths;
  for (int i = 0; i < kRequestFiles; ++i) {
    const std::string folder = tovu::join_path(root, i < kArchived ? "archive" : "inbox");
    char name[64];
    std::snprintf(name, sizeof name, "task_20260305%06d_見積書の確認.md", i);
    write_request(folder, name, realistic_task(i));
    paths.push_back(tovu::join_path(folder, name));
  }

  listing_ms(root, kRequestFiles);  // warm the page cache once for both sides
  const std::size_t bytes = read_raw(paths);

  std::vector<double> listing, raw;
  for (int run = 0; run < kListingRuns; ++run) {
    listing.push_back(listing_ms(root, kRequestFiles));
    const auto start = Clock::now();
    if (read_raw(paths) != bytes) return 1;
    raw.push_back(milliseconds_since(start));
  }
  const double whole_ms = median(listing), raw_ms = median(raw);
  std::printf("root of %d request files (%zu bytes), median of %d runs\n", kRequestFiles, bytes,
              kListingRuns);
  std::printf("  list_tasks:                 %8.2f ms\n", whole_ms);
  std::printf("  open + read of the files:   %8.2f ms\n", raw_ms);
  std::printf("  ratio list_tasks / raw:     %8.2f  (goal < 1.5)\n", whole_ms / raw_ms);

  large_file_among_small(tovu::join_path(root, "large-among-small"));
  over_limit_beside_small(tovu::join_path(root, "over-limit"));

  // create_task and archive_task in a root of their own.
  const std::string calls_root = tovu::join_path(root, "calls");
  std::vector<std::string> created;
  auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) {
    const auto task = tovu::create_task(calls_root, realistic_task(kArchived + i));
    if (!task.ok()) {
      std::fprintf(stderr, "create_task failed: %s\n", task.error().c_str());
      return 1;
    }
    created.push_back(task->file);
  }
  const double create_ms = milliseconds_since(start);

  start = Clock::now();
  for (const std::string& file : created) {
    const auto task = tovu::archive_task(calls_root, file);
    if (!task.ok()) {
      std::fprintf(stderr, "archive_task failed: %s\n", task.error().c_str());
      return 1;
    }
  }
  const double archive_ms = milliseconds_since(start);
  std::printf("%d calls each\n", kCalls);
  std::printf("  create_task:  %8.2f ms total, %7.1f us per call\n", create_ms,
              create_ms * 1000 / kCalls);
  std::printf("  archive_task: %8.2f ms total, %7.1f us per call\n", archive_ms,
              archive_ms * 1000 / kCalls);

  std::filesystem::remove_all(root);
  return 0;
}
