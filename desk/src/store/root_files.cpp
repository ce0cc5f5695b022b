#include "store/root_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "store/file_system.h"
#include "store/io_error.h"
#include "store/shared_folder.h"
#include "store/utf8.h"

namespace tovu {

namespace {

constexpr std::size_t kMaxLinks = 40;  // as many as the system itself follows in one path

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// What a name in a held folder leads to, every link on the way checked but not yet judged.
struct Lookup {
  HeldFolder folder;  // the folder holding the entry reached
  std::string name;   // its name there
  UniqueFd entry;     // the entry reached, never a link; invalid when nothing is there
  struct stat info {};
  int missing = 0;  // why nothing is there
  std::vector<uid_t> link_owners;
};

Result<HeldFolder> same_folder(const HeldFolder& folder) {
  UniqueFd copy(::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return io_error(errno);
  return HeldFolder{std::move(copy), folder.path};
}

Result<std::string> link_text(int link) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length < 0) return io_error(errno);
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// Anyone may put a link into a shared folder: a link is followed only when it is the user's own
// or the system's, or when its owner also owns what it leads to. So nobody can point another
// member's reads, writes or deletions at a file or folder of that member's.
bool may_follow(const std::vector<uid_t>& link_owners, uid_t target_owner) {
  if (link_owners.empty()) return true;
  const uid_t user = ::geteuid();
  return std::all_of(link_owners.begin(), link_owners.end(), [&](uid_t owner) {
    return owner == user || owner == 0 || owner == target_owner;
  });
}

// Where a walk through a link's text has got to: a folder, or why there is none.
struct Reached {
  HeldFolder folder;
  int missing = 0;
};

// The folder that `path` names from `start`, as the system would find it, but one part at a time
// and never letting the system follow a link: a folder link met on the way is walked the same
// way from the folder it lies in and followed only as may_follow allows, so a link's text cannot
// lead through another member's link to a folder of the user's. `links_met` counts every link of
// the whole look-up.
Result<Reached> walk_to_folder(const HeldFolder& start, std::string_view path,
                               std::size_t& links_met) {
  Reached at;
  auto first = path.starts_with('/') ? open_root("/") : same_folder(start);
  if (!first) return std::move(first).take_error();
  at.folder = std::move(*first);
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    const std::string part(path.substr(begin, end - begin));
    begin = end + 1;
    if (part.empty() || part == ".") continue;
    UniqueFd entry(::openat(at.folder.fd.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!entry.valid() || ::fstat(entry.get(), &info) != 0) {
      at.missing = errno;
      return at;
    }
    std::string entry_path = join_path(at.folder.path, part);
    if (S_ISDIR(info.st_mode)) {
      at.folder = HeldFolder{std::move(entry), std::move(entry_path)};
      continue;
    }
    if (!S_ISLNK(info.st_mode)) {
      at.missing = ENOTDIR;
      return at;
    }
    if (++links_met > kMaxLinks) {
      at.missing = ELOOP;  // as the system answers for such a path
      return at;
    }
    auto leads_to = link_text(entry.get());
    if (!leads_to) return std::move(leads_to).take_error();
    auto inner = walk_to_folder(at.folder, *leads_to, links_met);
    if (!inner || inner->missing != 0) return inner;
    struct stat target;
    if (::fstat(inner->folder.fd.get(), &target) != 0) return io_error(errno);
    if (!may_follow({info.st_uid}, target.st_uid)) return io_error(EACCES);
    at.folder = std::move(inner->folder);
  }
  return at;
}

// Each entry is looked at without following it, so what is checked is what is used. The links
// of the last part are judged later, against what they lead to.
Result<Lookup> look_up(const HeldFolder& start, std::string_view name) {
  auto folder = same_folder(start);
  if (!folder) return std::move(folder).take_error();
  Lookup found;
  found.folder = std::move(*folder);
  found.name = std::string(name);
  std::size_t links_met = 0;
  for (;;) {
    if (found.name.empty() || found.name == "." || found.name == "..") return io_error(EISDIR);
    UniqueFd entry(
        ::openat(found.folder.fd.get(), found.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.valid()) {
      found.missing = errno;
      return found;
    }
    if (::fstat(entry.get(), &found.info) != 0) return io_error(errno);
    if (!S_ISLNK(found.info.st_mode)) {
      found.entry = std::move(entry);
      return found;
    }
    if (++links_met > kMaxLinks) {
      found.missing = ELOOP;  // as the system answers for such a path
      return found;
    }
    found.link_owners.push_back(found.info.st_uid);

    auto leads_to = link_text(entry.get());
    if (!leads_to) return std::move(leads_to).take_error();
    while (leads_to->size() > 1 && leads_to->back() == '/') leads_to->pop_back();  // "notes/"
    const std::size_t slash = leads_to->rfind('/');
    std::string last = slash == std::string::npos ? *leads_to : leads_to->substr(slash + 1);
    // "archive/.", "..", "/": the text names a folder as a whole.
    const bool names_folder = last.empty() || last == "." || last == "..";
    const std::string_view folder_part =
        names_folder ? std::string_view(*leads_to)
        : slash == std::string::npos
            ? std::string_view()  // beside the link
            : std::string_view(*leads_to).substr(0, std::max<std::size_t>(slash, 1));
    auto walked = walk_to_folder(found.folder, folder_part, links_met);
    if (!walked) return std::move(walked).take_error();
    if (walked->missing != 0) {
      found.missing = walked->missing;
      return found;
    }
    found.folder = std::move(walked->folder);
    if (!names_folder) {
      found.name = std::move(last);
      continue;
    }
    // The folder itself is the entry reached.
    if (::fstat(found.folder.fd.get(), &found.info) != 0) return io_error(errno);
    UniqueFd copy(::fcntl(found.folder.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!copy.valid()) return io_error(errno);
    found.entry = std::move(copy);
    found.name.clear();
    found.name += '.';  // (assigning the literal trips a false GCC warning)
    return found;
  }
}

Result<void> check_followed(const Lookup& found) {
  if (!may_follow(found.link_owners, found.info.st_uid)) return io_error(EACCES);
  return {};
}

HeldFolder held(Lookup&& found) {
  return HeldFolder{std::move(found.entry), join_path(found.folder.path, found.name)};
}

// None when nothing is there.
Result<std::optional<HeldFolder>> folder_of(Lookup found) {
  if (!found.entry.valid()) return std::optional<HeldFolder>{};
  if (auto followed = check_followed(found); !followed) return std::move(followed).take_error();
  if (!S_ISDIR(found.info.st_mode)) return io_error(ENOTDIR);
  return std::optional<HeldFolder>(held(std::move(found)));
}

// Only a regular file may be read: a pipe or a device could wait or give without end.
Result<void> check_readable(const std::vector<uid_t>& link_owners, const struct stat& info,
                            std::size_t limit) {
  if (!may_follow(link_owners, info.st_uid)) return io_error(EACCES);
  if (S_ISDIR(info.st_mode)) return io_error(EISDIR);
  if (!S_ISREG(info.st_mode)) return io_error(EINVAL);
  return check_file_size(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)), limit);
}

// Its metadata cannot be read: nothing there for this user, as in a folder they cannot search.
bool is_absent(int folder, const std::string& name) {
  struct stat info;
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0;
}

// Opening neither follows a link nor waits (on a pipe, say), nor takes a terminal.
UniqueFd open_to_read(int folder, const std::string& name) {
  return UniqueFd(
      ::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
}

}  // namespace

// Up to one byte past the limit, so a file that grows while it is read shows as too large.
Result<void> read_limited(int file, std::size_t size_now, std::string& text, std::size_t limit) {
  // Room for the file as it is now, so that storage reused from a larger file costs nothing,
  // and one byte more, so that its end shows without growing.
  constexpr std::size_t kUnknownSizeRoom = 4096;
  const std::size_t most_room = limit + 1;
  text.resize(std::min(size_now + 1, most_room));
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      if (filled == most_room) return io_error(EFBIG);
      text.resize(std::min(std::max(kUnknownSizeRoom, text.size() * 2), most_room));
    }
    const ssize_t got = ::read(file, text.data() + filled, text.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);  // also a file that shrank meanwhile
  return {};
}

namespace {

// False when nothing is there and `absent_is_fine`.
Result<bool> read_file(const HeldFolder& folder, const std::string& name, std::string& text,
                       struct stat* info, std::size_t limit, bool absent_is_fine) {
  UniqueFd file = open_to_read(folder.fd.get(), name);
  int error = file.valid() ? 0 : errno;
  std::vector<uid_t> link_owners;
  std::optional<Lookup> found;
  if (error == ELOOP) {  // a link: looked up and judged before what it leads to is opened
    auto looked = look_up(folder, name);
    if (!looked) return std::move(looked).take_error();
    found = std::move(*looked);
    if (!found->entry.valid()) {
      if (absent_is_fine) return false;
      return io_error(found->missing);
    }
    link_owners = std::move(found->link_owners);
    if (auto checked = check_readable(link_owners, found->info, limit); !checked) {
      return std::move(checked).take_error();
    }
    file = open_to_read(found->folder.fd.get(), found->name);
    error = file.valid() ? 0 : errno;
  }
  if (error != 0 && absent_is_fine &&
      is_absent(found ? found->folder.fd.get() : folder.fd.get(), found ? found->name : name)) {
    return false;
  }
  if (error != 0) return io_error(error);
  // What was opened is what is judged: the name may have been given to another file meanwhile.
  struct stat opened;
  if (::fstat(file.get(), &opened) != 0) return io_error(errno);
  if (auto checked = check_readable(link_owners, opened, limit); !checked) {
    return std::move(checked).take_error();
  }
  if (auto read = read_limited(file.get(), static_cast<std::size_t>(opened.st_size), text, limit);
      !read) {
    return std::move(read).take_error();
  }
  if (!is_valid_utf8(text)) return fail(std::string(kInvalidUtf8Text));
  if (info != nullptr) *info = opened;
  return true;
}

}  // namespace

Result<HeldFolder> open_root(const std::string& root) {
  auto folder = open_folder(root);
  if (!folder) return std::move(folder).take_error();
  return HeldFolder{std::move(*folder), root};
}

Result<HeldFolder> make_root(const std::string& root) {
  if (auto made = create_folders(root); !made) return std::move(made).take_error();
  return open_root(root);
}

Result<std::optional<HeldFolder>> find_folder_in(const HeldFolder& parent, std::string_view name) {
  auto found = look_up(parent, name);
  if (!found) return std::move(found).take_error();
  return folder_of(std::move(*found));
}

Result<HeldFolder> open_folder_in(const HeldFolder& parent, std::string_view name) {
  auto found = look_up(parent, name);
  if (!found) return std::move(found).take_error();
  const int missing = found->missing;
  auto folder = folder_of(std::move(*found));
  if (!folder) return std::move(folder).take_error();
  if (!*folder) return io_error(missing);
  return std::move(**folder);
}

Result<HeldFolder> make_folder_in(const HeldFolder& parent, std::string_view name) {
  const int made = make_folder_like_parent(parent.fd.get(), std::string(name));
  if (made != 0 && made != EEXIST) return io_error(made);
  auto found = look_up(parent, name);
  if (!found) return std::move(found).take_error();
  if (!found->entry.valid()) return io_error(made == 0 ? found->missing : EEXIST);
  if (auto followed = check_followed(*found); !followed) return std::move(followed).take_error();
  // Something there that is no folder: the folder could not be made.
  if (!S_ISDIR(found->info.st_mode)) return io_error(EEXIST);
  return held(std::move(*found));
}

Result<std::vector<std::string>> list_folder(const HeldFolder& folder, std::size_t max_entries,
                                             bool (*keep)(std::string_view name)) {
  UniqueFd readable(::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.valid()) return io_error(errno);
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(readable.get()));
  if (!dir) return io_error(errno);
  (void)readable.release();  // the listing owns it now
  std::vector<std::string> names;
  std::size_t entries = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return io_error(errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (++entries > max_entries) return io_error(EFBIG);
    if (keep == nullptr || keep(name)) names.emplace_back(name);
  }
  return names;
}

Result<void> read_file_in(const HeldFolder& folder, const std::string& name, std::string& text,
                          struct stat* info, std::size_t limit) {
  auto read = read_file(folder, name, text, info, limit, false);
  if (!read) return std::move(read).take_error();
  return {};
}

Result<bool> read_file_if_present(const HeldFolder& folder, const std::string& name,
                                  std::string& text, struct stat* info, std::size_t limit) {
  return read_file(folder, name, text, info, limit, true);
}

Result<void> remove_file_in(const HeldFolder& folder, std::string_view name) {
  if (::unlinkat(folder.fd.get(), std::string(name).c_str(), 0) != 0) return io_error(errno);
  return {};
}

Result<void> check_file_size(std::size_t bytes, std::size_t limit) {
  if (bytes > limit) return io_error(EFBIG);
  return {};
}

Result<ReplaceTarget> find_replace_target(const HeldFolder& folder, std::string_view name) {
  auto found = look_up(folder, name);
  if (!found) return std::move(found).take_error();
  if (!found->entry.valid()) {
    if (!found->link_owners.empty()) return io_error(found->missing);
    return ReplaceTarget{std::move(found->folder), std::move(found->name), {}};
  }
  if (auto followed = check_followed(*found); !followed) return std::move(followed).take_error();
  if (S_ISDIR(found->info.st_mode)) return io_error(EISDIR);
  return ReplaceTarget{std::move(found->folder), std::move(found->name), found->info};
}

}  // namespace tovu
