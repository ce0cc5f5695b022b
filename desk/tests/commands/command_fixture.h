#pragma once
// Calls the dispatcher as the bridge does, with fake desktop facilities and a temp folder.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/dispatcher.h"
#include "commands/thread_runtime.h"

namespace tovu::testing {

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

struct Shown {
  std::string title;
  std::string body;
};

class FakeNotifications final : public NotificationFacility {
 public:
  Result<void> show(const std::string& title, const std::string& body) override;
  std::vector<Shown> shown;
  std::optional<std::string> failure;  // set: every show fails with this text
};

// Keeps each dialog's callback until the test closes the dialog (or drops the callback).
class HeldDialogs final : public DialogFacility {
 public:
  void pick_folder(std::function<void(DialogOutcome)> done) override;
  // Waits until `count` dialogs have been opened in all.
  void wait_opened(std::size_t count);
  // Hands the callback of dialog `index` over (the facility no longer holds it).
  std::function<void(DialogOutcome)> take(std::size_t index);

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  std::vector<std::function<void(DialogOutcome)>> callbacks_;
};

// One call's answer, waited for from any thread.
class AnswerBox {
 public:
  Responder responder();
  Answer wait();
  bool answered();
  std::thread::id answered_on();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<Answer> answer_;
  std::thread::id thread_;
};

struct CommandFixture {
  FakeNotifications notifications;
  HeldDialogs dialogs;
  ThreadRuntime runtime;  // last: its workers use the facilities above
  Facilities facilities{dialogs, notifications, runtime};

  // Parses `args_json` as the page sends it, dispatches, and waits for the answer; nullopt when
  // the name matches no command.
  std::optional<Answer> call(const std::string& name, const std::string& args_json);
};

}  // namespace tovu::testing
