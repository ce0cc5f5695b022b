#include "shell/notifications.h"

#include <libnotify/notify.h>

#include <cstring>
#include <system_error>

#include "shell/gobject_ptr.h"

namespace tovu {
namespace {

// nullopt: the server did not answer (or advertises nothing); ask again next time.
std::optional<bool> server_reads_body_markup() {
  GList* caps = notify_get_server_caps();
  if (caps == nullptr) return std::nullopt;
  bool markup = false;
  for (GList* cap = caps; cap != nullptr; cap = cap->next) {
    if (std::strcmp(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

}  // namespace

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
    // A server that reads markup would show "<至急>" as nothing and "&amp;" as "&": the body is
    // escaped so the user sees the page's text as it was sent.
    if (!body_markup_) body_markup_ = server_reads_body_markup();
    std::string& body = next.second;
    if (body_markup_.value_or(false)) body = GCharPtr(g_markup_escape_text(body.c_str(), -1)).get();
    auto notification = adopt(notify_notification_new(next.first.c_str(), body.c_str(), nullptr));
    notify_notification_show(notification.get(), nullptr);
  }
}

}  // namespace tovu
