// Test-only, loaded into a helper program with LD_PRELOAD: before each change the program makes
// to a folder's names (an entry made, renamed, linked or removed), writes "change: " and what it
// is as one line to standard error and stops the process with SIGSTOP, so that a test can let it
// go on (SIGCONT) or kill it right there.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Builds the path shown in the change line: a relative name under a folder descriptor is prefixed
// with that folder's path, read from the /proc/self/fd link. With AT_FDCWD, an absolute name, or a
// failed readlink, the name is shown as given.
std::string where(int folder, const char* name) {
  std::string path;
  if (folder != AT_FDCWD && name[0] != '/') {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    // readlink writes no terminating NUL, so the returned length bounds the text.
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0) path.assign(target, static_cast<std::size_t>(length)).append("/");
  }
  return path + name;
}

// The line is written before the stop so the test can read it and know the process is about to
// stop there.
void stop_before(const std::string& change) {
  // errno is saved and restored so that write and raise leave the wrapped call's caller with only
  // the errno of the real call.
  const int saved = errno;
  const std::string line = "change: " + change + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  raise(SIGSTOP);
  errno = saved;
}

template <class F>
F real(const char* name) {
  // RTLD_NEXT finds the next definition after this library, normally the C library's, so the real
  // call is made rather than this wrapper again.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenAt = int (*)(int, const char*, int, ...);

int open_in(const char* real_name, int folder, const char* name, int flags, mode_t mode) {
  // Only opens that may create an entry (O_CREAT) stop; plain opens go straight through.
  if ((flags & O_CREAT) != 0) stop_before(std::string("create ") + where(folder, name));
  return real<OpenAt>(real_name)(folder, name, flags, mode);
}

}  // namespace

extern "C" {

// These functions have C linkage and the C library's names, so under LD_PRELOAD the program's
// calls reach them first.
int renameat2(int from_folder, const char* from, int to_folder, const char* to,
              unsigned flags) {
  stop_before("rename " + where(from_folder, from) + " -> " + where(to_folder, to));
  return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
      from_folder, from, to_folder, to, flags);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  stop_before("rename " + where(from_folder, from) + " -> " + where(to_folder, to));
  return real<int (*)(int, const char*, int, const char*)>("renameat")(from_folder, from,
                                                                        to_folder, to);
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  stop_before("link " + where(from_folder, from) + " -> " + where(to_folder, to));
  return real<int (*)(int, const char*, int, const char*, int)>("linkat")(from_folder, from,
                                                                          to_folder, to, flags);
}

int unlinkat(int folder, const char* name, int flags) {
  stop_before("remove " + where(folder, name));
  return real<int (*)(int, const char*, int)>("unlinkat")(folder, name, flags);
}

int mkdirat(int folder, const char* name, mode_t mode) {
  stop_before("make folder " + where(folder, name));
  return real<int (*)(int, const char*, mode_t)>("mkdirat")(folder, name, mode);
}

int mkdir(const char* name, mode_t mode) {
  stop_before("make folder " + std::string(name));
  return real<int (*)(const char*, mode_t)>("mkdir")(name, mode);
}

int openat(int folder, const char* name, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  // The mode argument is passed only with O_CREAT or O_TMPFILE; reading it otherwise would take an
  // argument that was never passed, so 0 is used instead.
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  return open_in("openat", folder, name, flags, mode);
}

// openat64 is wrapped too because a program may call it under that name instead of openat.
int openat64(int folder, const char* name, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  return open_in("openat64", folder, name, flags, mode);
}

}  // extern "C"
