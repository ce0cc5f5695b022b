#pragma once
// Desktop notifications through libnotify, shown on a thread of their own so the UI thread
// never waits for the notification service.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "commands/facilities.h"

namespace tovu {

class LibnotifyNotifications : public NotificationFacility {
 public:
  explicit LibnotifyNotifications(std::string app_name);
  LibnotifyNotifications(const LibnotifyNotifications&) = delete;
  LibnotifyNotifications& operator=(const LibnotifyNotifications&) = delete;
  ~LibnotifyNotifications() override;

  Result<void> show(const std::string& title, const std::string& body) override;

 private:
  void run();

  std::string app_name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::string, std::string>> queue_;
  bool stopping_ = false;
  // Whether the server reads bodies as markup: asked once, on the worker, until it answers.
  std::optional<bool> body_markup_;
  std::thread worker_;  // started on the first notification
};

}  // namespace tovu
