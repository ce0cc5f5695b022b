#include "commands/thread_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace tovu {
namespace {

TEST(ThreadRuntime, BlockedTaskHoldsUpNoOther) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> second_ran;
  std::atomic<int> finished{0};
  {
    ThreadRuntime runtime;
    runtime.spawn([released, &finished] {
      released.wait();
      ++finished;
    });
    runtime.spawn([&second_ran, &finished] {
      ++finished;
      second_ran.set_value();
    });
    // The second task runs while the first still waits.
    second_ran.get_future().wait();
    EXPECT_EQ(finished.load(), 1);
    release.set_value();
  }
  // The runtime's end waited for the first task too.
  EXPECT_EQ(finished.load(), 2);
}

TEST(ThreadRuntime, ManyShortTasksAllRun) {
  std::atomic<int> ran{0};
  {
    ThreadRuntime runtime;
    for (int i = 0; i < 200; ++i) runtime.spawn([&ran] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 200);
}

}  // namespace
}  // namespace tovu
