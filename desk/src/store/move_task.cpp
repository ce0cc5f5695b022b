#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "store/atomic_file.h"
#include "store/claimed_file.h"
#include "store/io_error.h"
#include "store/read_budget.h"
#include "store/request_identity.h"
#include "store/request_name.h"
#include "store/root_files.h"
#include "store/root_layout.h"
#include "store/task_file.h"
#include "store/task_ops.h"

namespace tovu {

namespace {

struct Move {
  std::string_view from_folder;
  std::string_view to_folder;
  std::string_view status;
  std::string_view refusal;  // the text for a `file` that is not directly inside from_folder
  // When a completion and a reopening of one request meet, the completion waits for the
  // reopening to give way, so that one of them succeeds.
  bool outlasts;
};

constexpr Move kComplete{kInboxFolder, kArchiveFolder, "done",
                         "inbox/ 直下のファイルだけ完了にできます", true};
constexpr Move kReopen{kArchiveFolder, kInboxFolder, "open",
                       "archive/ 直下のファイルだけ未完了に戻せます", false};

// The file name when `file` is exactly `folder` and one ordinary name. "/" and "\" both separate;
// empty parts and "." parts after the first are dropped. A leading separator makes a root part.
std::optional<std::string> name_directly_in(std::string_view file, std::string_view folder) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= file.size(); ++i) {
    if (i < file.size() && file[i] != '/' && file[i] != '\\') continue;
    const std::string_view part = file.substr(start, i - start);
    start = i + 1;
    if (part.empty()) {
      if (i == 0) return std::nullopt;  // rooted path
      continue;
    }
    if (part == "." && !parts.empty()) continue;
    parts.push_back(part);
  }
  if (parts.size() != 2 || parts[0] != folder) return std::nullopt;
  const std::string_view name = parts[1];
  if (name == "." || name == ".." || name.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(name);
}

// Where the moved request lies in the destination folder.
struct Destination {
  std::string name;
  struct stat info;  // the file there that holds it
  bool written;      // by this move, under a name that was free
};

// What the move read from its source.
struct SourceRead {
  std::string text;
  struct stat info;
};

// A file of the request's name in the destination is the request itself when its text is the
// one this move writes, or the source's, or it has the same `created` (a deletion that failed
// left it): then it is kept, or replaced when its text differs. Any other file stays, and the
// request takes the next free name; files planted under numbered names are read only within
// the call's bounds.
Result<Destination> place_moved(const HeldFolder& folder, const std::string& name,
                                const std::string& text, const SourceRead& source) {
  ReadBudget budget;
  // The request stays as readable to the other members as it was.
  auto temp = TempFile::write(folder, text, &source.info);
  if (!temp) return std::move(temp).take_error();
  std::string there;
  struct stat there_info;
  for (int counter = 1;; ++counter) {
    const std::string candidate = numbered_name(name, counter);
    Result<bool> read = false;
    // A name emptied meanwhile (another member's move took what was there) is tried again.
    for (int tries = 0; tries < kMostTriesOfOneName && read && !*read; ++tries) {
      auto placed = temp->place_new(candidate);
      if (!placed) return std::move(placed).take_error();
      if (*placed) return Destination{candidate, temp->info(), true};
      read = read_file_if_present(folder, candidate, there, &there_info);
      if (read && *read) {
        if (auto within = budget.spend(there.size()); !within)
          return std::move(within).take_error();
      }
    }
    // The source itself, seen through another way into its folder, is no copy to replace.
    if (!read || !*read || same_file(there_info, source.info)) continue;
    if (!same_request(there, text) && !same_request(there, source.text)) continue;
    if (there != text) {
      if (auto written = write_file_atomic(folder, candidate, text, &source.info); !written) {
        return std::move(written).take_error();
      }
      if (::fstatat(folder.fd.get(), candidate.c_str(), &there_info, 0) != 0) {
        return io_error(errno);
      }
    }
    return Destination{candidate, there_info, false};
  }
}

// The text under `name` in the destination folder, when one is there.
std::optional<std::string> peek(const HeldFolder& root, std::string_view folder,
                                const std::string& name) {
  auto found = find_folder_in(root, folder);
  if (!found || !*found) return std::nullopt;
  std::string text;
  auto read = read_file_if_present(**found, name, text);
  if (!read || !*read) return std::nullopt;
  return text;
}

bool holds(const HeldFolder& folder, const Destination& destination) {
  struct stat info;
  return ::fstatat(folder.fd.get(), destination.name.c_str(), &info, 0) == 0 &&
         same_file(info, destination.info);
}

// How long a completion waits for a reopening of the same request to give way.
constexpr auto kMostWait = std::chrono::seconds(1);

// The destination is taken by another member's move of the same request in the other direction,
// which puts it back when it finds this move's source taken: waits until it is back, or until
// that move has removed it (it moved the request first), never longer than kMostWait.
bool given_back(const HeldFolder& folder, const Destination& destination) {
  const auto deadline = std::chrono::steady_clock::now() + kMostWait;
  for (;;) {
    // Looked at in this order, a file put back in between is seen where it lands.
    const bool held = held_by_a_move(folder, destination.name, destination.info);
    if (holds(folder, destination)) return true;
    if (!held || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// The same file, unchanged since it was read (a rename changes neither).
bool is_file_read(const ClaimedFile& claimed, const SourceRead& source) {
  const struct stat& now = claimed.info();
  return same_file(now, source.info) && now.st_size == source.info.st_size &&
         now.st_mtim.tv_sec == source.info.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == source.info.st_mtim.tv_nsec;
}

// A destination this move wrote goes again when the move fails while its source stays, so the
// request is not left twice; only while the source is still there.
void take_back(const HeldFolder& to, const Destination& destination, const HeldFolder& from,
               const std::string& name) {
  if (!destination.written) return;
  auto claimed = ClaimedFile::take(to, destination.name);
  if (!claimed || !*claimed || !same_file((*claimed)->info(), destination.info)) return;
  struct stat source;
  if (::fstatat(from.fd.get(), name.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0) {
    (void)(*claimed)->remove();
  }
}

// The source leaves its name only while the destination holds the request. It is first taken
// off its name, so that no other member's move can take it too, and removed only when it is the
// file read and the destination is still there; else it goes back and the move fails as one
// whose request another member moved first.
Result<void> remove_source(const HeldFolder& from, const std::string& name,
                           const SourceRead& source, const HeldFolder& to,
                           const Destination& destination, const Move& move) {
  auto claimed = ClaimedFile::take(from, name);
  if (!claimed) return std::move(claimed).take_error();
  if (!*claimed) return io_error(ENOENT);
  if (!is_file_read(**claimed, source)) {
    ReadBudget budget;
    (void)(*claimed)->put_back(budget);
    take_back(to, destination, from, name);
    return io_error(ENOENT);
  }
  if (!holds(to, destination) && !(move.outlasts && given_back(to, destination))) {
    return io_error(ENOENT);
  }
  return (*claimed)->remove();
}

Result<Task> move_task(const std::string& root, const std::string& file, const Move& move) {
  const auto name = name_directly_in(file, move.from_folder);
  if (!name) return fail(std::string(move.refusal));

  // Reached from the checked name alone, never from `file` itself, so nothing outside the root
  // is reached.
  auto held = open_root(root);
  if (!held) return std::move(held).take_error();
  auto from = open_folder_in(*held, move.from_folder);
  if (!from) return std::move(from).take_error();
  // Looked at before the source is read: when the destination holds this same request now and
  // no longer when the move writes, another member moved the request meanwhile, and this move
  // gives way to theirs.
  const auto there_before = peek(*held, move.to_folder, *name);
  SourceRead source;
  if (auto read = read_file_in(*from, *name, source.text, &source.info); !read) {
    return std::move(read).take_error();
  }
  auto task = parse_task(source.text, file);
  if (!task) return fail("frontmatterを読めません");
  task->status = std::string(move.status);
  const std::string text = render_task(*task);

  auto to = make_folder_in(*held, move.to_folder);
  if (!to) return std::move(to).take_error();
  auto placed = place_moved(*to, *name, text, source);
  if (!placed) return std::move(placed).take_error();
  if (placed->written && placed->name == *name && there_before &&
      (same_request(*there_before, text) || same_request(*there_before, source.text))) {
    take_back(*to, *placed, *from, *name);
    return io_error(ENOENT);
  }
  if (auto removed = remove_source(*from, *name, source, *to, *placed, move); !removed) {
    return std::move(removed).take_error();
  }
  task->file = std::string(move.to_folder) + "/" + placed->name;
  return std::move(*task);
}

}  // namespace

Result<Task> archive_task(const std::string& root, const std::string& file) {
  return move_task(root, file, kComplete);
}

Result<Task> unarchive_task(const std::string& root, const std::string& file) {
  return move_task(root, file, kReopen);
}

}  // namespace tovu
