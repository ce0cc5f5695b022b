#pragma once
// The async runtime: every task on a thread of its own, so a task that blocks (a folder dialog
// left open) holds up nothing else.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/facilities.h"

namespace tovu {

class ThreadRuntime final : public AsyncRuntime {
 public:
  ThreadRuntime() = default;
  ThreadRuntime(const ThreadRuntime&) = delete;
  ThreadRuntime& operator=(const ThreadRuntime&) = delete;
  // Waits for every task still running.
  ~ThreadRuntime() override;

  // Callable from any thread. When no thread can be started the task is dropped, which
  // answers a pending call as a closed channel.
  void spawn(std::function<void()> task) override;

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  std::mutex mutex_;
  std::vector<Worker> workers_;
};

}  // namespace tovu
