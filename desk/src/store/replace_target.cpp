#include "store/replace_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "store/file_system.h"
#include "store/io_error.h"

namespace tovu {

namespace {

constexpr std::size_t kMaxLinks = 40;  // as many as the system itself follows in one path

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

// Links live in shared folders, where anyone may put one: a link is followed only when it is the
// writer's own or the system's, or when its owner also owns the file it leads to. So nobody can
// point another member's write at a file of that member's.
bool may_follow(const std::vector<uid_t>& link_owners, uid_t file_owner) {
  const uid_t writer = ::geteuid();
  return std::all_of(link_owners.begin(), link_owners.end(), [&](uid_t owner) {
    return owner == writer || owner == 0 || owner == file_owner;
  });
}

}  // namespace

Result<ReplaceTarget> find_replace_target(const std::string& folder, const std::string& name) {
  if (auto checked = check_path(join_path(folder, name)); !checked) {
    return std::move(checked).take_error();
  }
  std::string at_folder = folder, at_name = name;
  std::vector<uid_t> link_owners;
  for (;;) {
    if (at_name.empty() || at_name == "." || at_name == "..") return io_error(EISDIR);
    auto opened = open_folder(at_folder);
    if (!opened) return std::move(opened).take_error();
    UniqueFd dir = std::move(*opened);
    // The entry itself, held so that what is checked is what is read.
    const UniqueFd entry(::openat(dir.get(), at_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.valid()) {
      if (errno == ENOENT && link_owners.empty()) {
        return ReplaceTarget{std::move(dir), std::move(at_folder), std::move(at_name), {}};
      }
      return io_error(errno);
    }
    struct stat info;
    if (::fstat(entry.get(), &info) != 0) return io_error(errno);
    if (!S_ISLNK(info.st_mode)) {
      if (!may_follow(link_owners, info.st_uid)) return io_error(EACCES);
      return ReplaceTarget{std::move(dir), std::move(at_folder), std::move(at_name), info};
    }
    if (link_owners.size() == kMaxLinks) return io_error(ELOOP);
    link_owners.push_back(info.st_uid);

    auto leads_to = link_text(entry.get());
    if (!leads_to) return std::move(leads_to).take_error();
    const std::size_t slash = leads_to->rfind('/');
    if (slash == std::string::npos) {
      at_name = std::move(*leads_to);
      continue;  // beside the link
    }
    const std::string link_folder = leads_to->substr(0, std::max<std::size_t>(slash, 1));
    at_name = leads_to->substr(slash + 1);
    at_folder = link_folder.front() == '/' ? link_folder : join_path(at_folder, link_folder);
  }
}

}  // namespace tovu
