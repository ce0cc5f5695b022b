#pragma once
// Starting the test-only helper programs as real processes, with their standard streams wired.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tovu::testing {

// Built with the sanitizers, where every helper program starts and runs slowly.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool kSanitized = false;
#endif

// The helper program of that name, built beside this test program.
std::string helper_path(const std::string& name);

// Starts `argv` with its standard input, output and error on the given descriptors (-1:
// inherited), and `more_environment` ("NAME=value") beside this program's environment.
// Answers the process id, or -1 when it could not be started.
pid_t start_process(const std::vector<std::string>& argv, int stdin_fd, int stdout_fd,
                    int stderr_fd = -1, const std::vector<std::string>& more_environment = {});

// Waits for the process and answers its wait status.
int wait_for(pid_t pid);

// A pipe whose ends close with it; the ends are not inherited beyond the wiring above.
class Pipe {
 public:
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void close_read();
  void close_write();

 private:
  int fds_[2] = {-1, -1};
};

// A fresh empty folder under the test's temporary folder, removed with everything in it.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tovu::testing
