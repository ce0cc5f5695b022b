// What one call costs when another member has planted files in a root, beside the listing of a
// real team's archive that the call bounds must let through: 60,000 requests of about 1.5 KiB,
// half open, half done, and 20 pasted logs of 900 KiB. Planted: ordinary requests up to the
// bounds of files and bytes, requests of NUL bytes just under a request's limit (each NUL is six
// bytes in the answer) as many as list and past every bound, sparse files past the limit, requests
// of quotes (two bytes each in the answer) and of header lines, the most requests a call opens
// with long names, 150,000 empty request files, 300,000 names that are no request, and member
// lists of empty names. Each call runs in a child process of its own, which measures its time
// (the store call and the JSON answer the page would get, on the processor, which a busy machine
// sways less than the clock) and the process's peak memory above what it held before the call;
// each run follows one of the archive's listing, and the medians of the figures and of the
// ratios of each pair are printed. Run it from a build folder; it works in a temporary folder
// (about 700 MB on disk).
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "store/file_system.h"
#include "store/json_forms.h"
#include "store/limits.h"
#include "store/members_file.h"
#include "store/task_file.h"
#include "store/task_ops.h"

namespace {

constexpr int kArchiveRequests = 60'000;
constexpr int kPastedLogs = 20;
constexpr std::size_t kLogBytes = std::size_t{900} << 10;
constexpr std::size_t kRequestBytes = 1536;
constexpr int kEmptyRequests = 150'000;
constexpr int kOtherNames = 300'000;
constexpr int kRuns = 5;
constexpr std::uintmax_t kPlantedBytes = std::uintmax_t{31} << 20;
// Enough requests at a request's limit to pass every bound of a call.
constexpr int kFullRequests = static_cast<int>(tovu::kMaxCallReadBytes / tovu::kMaxRequestBytes) + 1;
// As many requests at a request's limit as a call answers when each byte is `answered` bytes.
constexpr int fitting_requests(std::size_t answered) {
  return static_cast<int>(tovu::kMaxAnswerBytes / answered / tovu::kMaxRequestBytes) - 1;
}
// Ordinary requests as large as make a call's most files its most bytes.
constexpr std::size_t kBoundsRequestBytes = tovu::kMaxCallReadBytes / tovu::kMaxCallFiles;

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

struct Figures {
  double ms = 0;
  double peak_mb = 0;
  char outcome[64] = "";
};

double cpu_ms() {
  rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs `call` in a child process and answers its figures.
Figures run_once(const std::function<Answer()>& call) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    const long before_kb = status_kb("VmRSS:");
    const double start = cpu_ms();
    const Answer answer = call();
    Figures figures;
    figures.ms = cpu_ms() - start;
    figures.peak_mb = (status_kb("VmHWM:") - before_kb) / 1024.0;
    if (answer.ok) {
      std::snprintf(figures.outcome, sizeof figures.outcome, "answer of %.1f MB",
                    answer.text.size() / 1e6);
    } else {
      std::snprintf(figures.outcome, sizeof figures.outcome, "\"%s\"", answer.text.c_str());
    }
    (void)!::write(pipe_ends[1], &figures, sizeof figures);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  Figures figures;
  if (::read(pipe_ends[0], &figures, sizeof figures) != sizeof figures) std::exit(1);
  ::close(pipe_ends[0]);
  ::waitpid(child, nullptr, 0);
  return figures;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A call's figures, and their ratios to the reference's.
struct Row {
  Figures call;
  double time_ratio, peak_ratio;
};

// kRuns runs of `call`, each right after one of `reference`, so that a busy machine weighs on
// both alike: the medians of the call's figures and of the ratios of each pair.
Row measure_beside(const std::function<Answer()>& call, const std::function<Answer()>& reference) {
  std::vector<double> ms, peaks, time_ratios, peak_ratios;
  Figures last;
  for (int run = 0; run < kRuns; ++run) {
    const Figures before = run_once(reference);
    last = run_once(call);
    ms.push_back(last.ms);
    peaks.push_back(last.peak_mb);
    time_ratios.push_back(last.ms / before.ms);
    peak_ratios.push_back(last.peak_mb / before.peak_mb);
  }
  last.ms = median(ms);
  last.peak_mb = median(peaks);
  return {last, median(time_ratios), median(peak_ratios)};
}

void print_row(const char* what, const Row& row) {
  std::printf("  %-52s %8.1f ms %5.2fx  %7.1f MB %5.2fx  %s\n", what, row.call.ms, row.time_ratio,
              row.call.peak_mb, row.peak_ratio, row.call.outcome);
  std::fflush(stdout);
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

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A request whose body is `fill` bytes up to `size`.
void filled_request(const std::string& path, std::size_t size, char fill) {
  write_text(path, kHeader + std::string(size - std::strlen(kHeader), fill));
}

// The same of NUL bytes, sparse: it takes no room on disk.
void sparse_request(const std::string& path, std::uintmax_t size) {
  write_text(path, kHeader);
  std::filesystem::resize_file(path, size);
}

// A member list of empty names, about `size` bytes.
void empty_names(const std::string& root, std::size_t size) {
  std::filesystem::create_directories(root);
  std::string text = "[\"\"";
  while (text.size() + 4 < size) text += ",\"\"";
  text += "]";
  write_text(root + "/members.json", text);
}

const char* const kNames[] = {"佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "山本", "中村"};

// A request of about `bytes`, or with a pasted log of kLogBytes.
tovu::Task archive_task(int i, bool with_log, std::size_t bytes = kRequestBytes) {
  tovu::Task task;
  task.from = kNames[i % 8];
  task.to = kNames[(i + 3) % 8];
  task.title = "第" + std::to_string(i) + "四半期の見積書を確認してください";
  task.due = "2026-04-30";
  task.ref = "https://example.com/share/docs/" + std::to_string(i) + "/見積書.xlsx";
  task.status = i % 2 ? "done" : "open";
  task.created = "2026-03-05T09:07:02.500+09:00";
  const std::string paragraph =
      "お疲れさまです。添付の見積書、金額と納期をご確認ください。\n"
      "問題なければ今週中に先方へ送ります。 - 金額: 1,200,000円 - 納期: 4月末\n";
  const std::string line =
      "2026-03-05 09:07:02.500 INFO  [worker-3] request " + std::to_string(i) + " done in 12 ms\n";
  const std::string& piece = with_log ? line : paragraph;
  const std::size_t size = with_log ? kLogBytes : bytes - tovu::render_task(task).size();
  while (task.body.size() + piece.size() <= size) task.body += piece;
  task.body.append(size - task.body.size(), 'x');
  return task;
}

// `count` requests of about `bytes`, every other one done, those at `log_every` with a pasted log;
// answers their bytes.
std::size_t ordinary_root(const std::string& root, int count, std::size_t bytes, int log_every) {
  for (const char* folder : {"inbox", "archive"}) {
    std::filesystem::create_directories(tovu::join_path(root, folder));
  }
  std::size_t written = 0;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/task_20260305%06d_x.md", i % 2 ? "archive" : "inbox", i);
    const std::string text =
        tovu::render_task(archive_task(i, log_every > 0 && i % log_every == 7, bytes));
    write_text(tovu::join_path(root, name), text);
    written += text.size();
  }
  return written;
}

// `count` files in `folder` holding `text`, named `prefix`N`suffix`.
void files_of(const std::string& folder, int count, const std::string& prefix, const char* suffix,
              const std::string& text = "") {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    write_text(folder + "/" + prefix + std::to_string(i) + suffix, text);
  }
}

// A request whose header is short lines up to `size`.
void header_lines(const std::string& path, std::size_t size) {
  std::string text = "---\n";
  while (text.size() + 3 + 4 <= size) text += "x:\n";
  text += "---\n";
  write_text(path, text);
}

}  // namespace

int main() {
  const auto made = bench::make_bench_folder("tovu-planted");
  if (!made) return 1;
  const std::string root = *made;
  const auto at = [&](const std::string& name) { return tovu::join_path(root, name); };

  const std::size_t archive_bytes =
      ordinary_root(at("archive"), kArchiveRequests, kRequestBytes, kArchiveRequests / kPastedLogs);
  std::printf("(a real team's archive: %d requests, %d with a pasted log of %zu KiB: %.1f MB)\n",
              kArchiveRequests, kPastedLogs, kLogBytes >> 10, archive_bytes / 1e6);
  const int bounds_requests = static_cast<int>(tovu::kMaxCallFiles);
  ordinary_root(at("bounds"), bounds_requests, kBoundsRequestBytes, 0);
  std::filesystem::create_directories(at("sparse31/inbox"));
  sparse_request(at("sparse31/inbox/task_x.md"), kPlantedBytes);
  for (const char* folder : {"nul", "nul_fit", "quotes_fit", "headers"}) {
    std::filesystem::create_directories(at(folder) + "/inbox");
  }
  for (int i = 0; i < kFullRequests; ++i) {
    const std::string name = "/inbox/task_" + std::to_string(i) + ".md";
    filled_request(at("nul") + name, tovu::kMaxRequestBytes - 1, '\0');
    if (i < fitting_requests(6)) sparse_request(at("nul_fit") + name, tovu::kMaxRequestBytes - 1);
    if (i < fitting_requests(2)) {
      filled_request(at("quotes_fit") + name, tovu::kMaxRequestBytes - 1, '"');
    }
    if (i + 1 < kFullRequests) header_lines(at("headers") + name, tovu::kMaxRequestBytes - 1);
  }
  files_of(at("long_names/inbox"), bounds_requests, std::string(200, 'n'), ".md", "---\n\n---\n");
  files_of(at("empty/inbox"), kEmptyRequests, "", ".md");
  files_of(at("other/inbox"), kOtherNames / 2, "", ".txt");
  files_of(at("other/archive"), kOtherNames / 2, "", ".txt");
  empty_names(at("members31"), kPlantedBytes);
  empty_names(at("members256k"), tovu::kMaxMembersFileBytes);

  char bounds[80], nul_fit[80], quotes_fit[80];
  std::snprintf(bounds, sizeof bounds, "list_tasks, %d requests of %.1f KiB, at the bounds",
                bounds_requests, kBoundsRequestBytes / 1024.0);
  std::snprintf(nul_fit, sizeof nul_fit, "list_tasks, %d sparse requests of NULs that list",
                fitting_requests(6));
  std::snprintf(quotes_fit, sizeof quotes_fit, "list_tasks, %d requests of quotes that list",
                fitting_requests(2));
  const struct {
    const char* what;
    std::string root;
    Answer (*call)(const std::string&);
  } cases[] = {
      {bounds, at("bounds"), listing},
      {"list_tasks, 1 sparse 31 MiB request of NULs", at("sparse31"), listing},
      {nul_fit, at("nul_fit"), listing},
      {"list_tasks, requests of NULs past every bound", at("nul"), listing},
      {quotes_fit, at("quotes_fit"), listing},
      {"list_tasks, requests of header lines that list", at("headers"), listing},
      {"list_tasks, the most empty requests, names of 200 B", at("long_names"), listing},
      {"list_tasks, 150,000 empty files named like requests", at("empty"), listing},
      {"list_tasks, 300,000 names that are no request", at("other"), listing},
      {"read_members, 31 MiB of empty names", at("members31"), members},
      {"read_members, 256 KiB of empty names", at("members256k"), members},
  };

  // The archive's files into the page cache, as for a listing every few seconds.
  run_once([&] { return listing(at("archive")); });
  std::printf("one call each, in a process of its own: the medians of %d runs of its processor "
              "time and peak memory, and of their ratios to the archive's listing run before each\n",
              kRuns);
  const auto archive_listing = [&] { return listing(at("archive")); };
  print_row("list_tasks, a real team's archive", measure_beside(archive_listing, archive_listing));
  for (const auto& c : cases) {
    const auto call = [&] { return c.call(c.root); };
    run_once(call);  // its files into the page cache too, as the archive's are
    print_row(c.what, measure_beside(call, archive_listing));
  }

  std::filesystem::remove_all(root);
  return 0;
}
