#include "commands/thread_runtime.h"

#include <system_error>
#include <utility>

namespace tovu {

ThreadRuntime::~ThreadRuntime() {
  std::vector<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (Worker& worker : workers) worker.thread.join();
}

void ThreadRuntime::spawn(std::function<void()> task) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    thread = std::thread([task = std::move(task), finished]() mutable {
      task();
      // Dropped before finishing, so whatever the task owned is gone when it counts as done.
      task = nullptr;
      finished->store(true);
    });
  } catch (const std::system_error&) {
    return;
  }

  std::lock_guard lock(mutex_);
  // Threads that are done are joined here, so the list holds only running ones.
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->finished->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  workers_.push_back(Worker{std::move(thread), std::move(finished)});
}

}  // namespace tovu
