#include "shell/notifications.h"

#include <libnotify/notify.h>

#include <cstring>
#include <system_error>

#include "shell/gobject_ptr.h"

namespace tovu {

LibnotifyNotifications::LibnotifyNotifications(std::string app_name)
    : app_name_(std::move(app_name)) {}

LibnotifyNotifications::~LibnotifyNotifications() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (notify_is_initted()) notify_uninit();
}

Result<void> LibnotifyNotifications::show(const std::string& title, const std::string& body) {
  std::lock_guard lock(mutex_);
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
      const int code = error.code().value();
      return fail(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
    }
  }
  queue_.emplace_back(title, body);
  wake_.notify_one();
  return {};
}

void LibnotifyNotifications::run() {
  for (;;) {
    std::pair<std::string, std::string> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    // Whether the service shows it, suppresses it or fails is nobody's business but its own.
    if (!notify_is_initted() && !notify_init(app_name_.c_str())) continue;
    auto notification =
        adopt(notify_notification_new(next.first.c_str(), next.second.c_str(), nullptr));
    notify_notification_show(notification.get(), nullptr);
  }
}

}  // namespace tovu
