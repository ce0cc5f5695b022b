/*
 * Runs the reliability tests' helper programs as child processes. start_process spawns a program
 * with chosen descriptors placed on its standard streams and extra environment entries. wait_for
 * collects its exit status. Pipe owns a close-on-exec pipe, so only ends wired onto standard
 * streams reach a child. TempRoot owns a fresh temporary folder.
 */
#include "reliability/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace tovu::testing {

std::string helper_path(const std::string& name) {
  return std::string(TOVU_RELIABILITY_HELPERS) + "/" + name;
}

pid_t start_process(const std::vector<std::string>& argv, int stdin_fd, int stdout_fd,
                    int stderr_fd, const std::vector<std::string>& more_environment) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, dup2 gives descriptor 0, 1 or 2 without close-on-exec, so a close-on-exec pipe
  // end still reaches the program this way. A value of -1 leaves the stream inherited.
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
  std::vector<char*> args;
  // posix_spawn takes non-const char pointers; the strings in argv live until the call returns.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
  for (const auto& variable : more_environment) {
    environment.push_back(const_cast<char*>(variable.c_str()));
  }
  environment.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn, unlike posix_spawnp, does no PATH search, so argv[0] must be a usable path.
  const int error =
      posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno; any nonzero result becomes -1.
  return error == 0 ? pid : -1;
}

int wait_for(pid_t pid) {
  int status = 0;
  // Retries only when a signal interrupts the wait; any other failure answers -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

Pipe::Pipe() {
  if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

Pipe::~Pipe() {
  close_read();
  close_write();
}

void Pipe::close_read() {
  // Resetting to -1 makes a second close, and the destructor after an explicit close, do nothing.
  if (fds_[0] >= 0) close(fds_[0]);
  fds_[0] = -1;
}

void Pipe::close_write() {
  if (fds_[1] >= 0) close(fds_[1]);
  fds_[1] = -1;
}

TempRoot::TempRoot() {
  std::string pattern = ::testing::TempDir() + "tovu-reliability-XXXXXX";
  // mkdtemp replaces the trailing XXXXXX in the string itself, so path_ gets the created name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempRoot::~TempRoot() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tovu::testing
