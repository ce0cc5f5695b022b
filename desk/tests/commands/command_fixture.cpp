/*
 * Test doubles for driving dispatch_command with the same inputs the bridge would use. TempDir
 * makes a uniquely named folder under the system temp directory and deletes it, with its contents,
 * on destruction. FakeNotifications records each notification it shows, or fails with a set text.
 * HeldDialogs stores each pick_folder callback under a mutex, so a test can wait for dialogs to
 * open and later take a callback to call or drop. AnswerBox turns a Responder into an answer any
 * thread can wait for, and CommandFixture::call parses, dispatches and blocks until that answer
 * arrives.
 */
#include "command_fixture.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>

namespace tovu::testing {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // The clock stamp keeps folders from separate runs apart, and the counter keeps apart folders
  // made within one clock tick.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          ("tovu-commands-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Result<void> FakeNotifications::show(const std::string& title, const std::string& body) {
  if (failure) return fail(*failure);
  shown.push_back({title, body});
  return {};
}

void HeldDialogs::pick_folder(std::function<void(DialogOutcome)> done) {
  std::lock_guard lock(mutex_);
  callbacks_.push_back(std::move(done));
  opened_.notify_all();
}

void HeldDialogs::wait_opened(std::size_t count) {
  std::unique_lock lock(mutex_);
  opened_.wait(lock, [&] { return callbacks_.size() >= count; });
}

std::function<void(DialogOutcome)> HeldDialogs::take(std::size_t index) {
  std::lock_guard lock(mutex_);
  // Leaving nullptr in the slot keeps later dialogs at their indices; at() throws if the index was
  // never opened.
  return std::exchange(callbacks_.at(index), nullptr);
}

Responder AnswerBox::responder() {
  return Responder([this](Answer answer) {
    std::lock_guard lock(mutex_);
    // A second delivery would be a broken promise to the page.
    EXPECT_FALSE(answer_.has_value()) << "answered twice";
    answer_ = std::move(answer);
    thread_ = std::this_thread::get_id();
    cv_.notify_all();
  });
}

Answer AnswerBox::wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return answer_.has_value(); });
  return *answer_;
}

bool AnswerBox::answered() {
  std::lock_guard lock(mutex_);
  return answer_.has_value();
}

std::thread::id AnswerBox::answered_on() {
  std::lock_guard lock(mutex_);
  return thread_;
}

std::optional<Answer> CommandFixture::call(const std::string& name, const std::string& args_json) {
  AnswerBox box;
  CallArguments args = Json::parse(args_json);
  if (!dispatch_command(name, args, box.responder(), facilities)) return std::nullopt;
  return box.wait();
}

}  // namespace tovu::testing
