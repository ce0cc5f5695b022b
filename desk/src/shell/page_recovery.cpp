#include "shell/page_recovery.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tovu {
namespace {

// An ended process now and then (days apart) is always recovered at once; a page whose process
// ends at every load costs at most these reloads, a few seconds of work, every five minutes.
constexpr std::size_t kReloads = 3;
constexpr std::chrono::minutes kWithin{5};
// The replacement is not started in the very moment that ended its predecessor (memory that the
// out-of-memory killer is still freeing, say).
constexpr guint kSettleMs = 500;
// A page checks in as its script starts, well within a second; a load that has not done so by
// then came up white or hangs.
constexpr guint kCheckInSeconds = 15;

const char* what_ended(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "the web process crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "the web process went over its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "the web process was ended by the program";
  }
  return "the web process ended";
}

}  // namespace

PageRecovery::PageRecovery(WebKitWebView* view, std::string page_uri)
    : view_(view), page_uri_(std::move(page_uri)), limit_(kReloads, kWithin) {
  terminated_handler_ =
      g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  failed_handler_ = g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
}

PageRecovery::~PageRecovery() {
  if (pending_ != 0) g_source_remove(pending_);
  stop_waiting();
  stop_watching();
  g_signal_handler_disconnect(view_, terminated_handler_);
  g_signal_handler_disconnect(view_, failed_handler_);
}

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer self) {
  static_cast<PageRecovery*>(self)->recover(what_ended(reason));
}

gboolean PageRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                      gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  // Only a load of ours that is being watched; one that the next load cancelled is no failure.
  if (recovery->watch_ == 0 ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return FALSE;
  }
  recovery->recover("the page failed to load");
  return FALSE;
}

void PageRecovery::page_ready(bool with_storage) {
  if (with_storage) {
    stop_watching();
    return;
  }
  recover("the page came up without its storage");
}

void PageRecovery::recover(const char* what) {
  stop_watching();
  if (!limit_.allow(ReloadLimit::Clock::now())) {
    given_up_ = true;
    const guint seconds = load_later();
    g_warning(
        "page: %s again after %zu reloads within %lld minutes; the page is loaded again in %u s, "
        "or when the window is next shown",
        what, limit_.reloads(),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::minutes>(limit_.within()).count()),
        seconds);
    return;
  }
  g_message("page: %s; loading the page again", what);
  load_soon();
}

void PageRecovery::window_shown() {
  if (!given_up_) return;
  given_up_ = false;
  stop_waiting();
  g_message("page: the window is shown; loading the page again");
  load_soon();
}

void PageRecovery::load_soon() {
  if (pending_ != 0) return;
  pending_ = g_timeout_add(
      kSettleMs,
      +[](gpointer self) {
        auto* recovery = static_cast<PageRecovery*>(self);
        recovery->pending_ = 0;
        recovery->stop_watching();
        recovery->watch_ = g_timeout_add_seconds(
            kCheckInSeconds,
            +[](gpointer self) {
              auto* recovery = static_cast<PageRecovery*>(self);
              recovery->watch_ = 0;
              recovery->recover("the page did not come up");
              return G_SOURCE_REMOVE;
            },
            recovery);
        webkit_web_view_load_uri(recovery->view_, recovery->page_uri_.c_str());
        return G_SOURCE_REMOVE;
      },
      this);
}

guint PageRecovery::load_later() {
  stop_waiting();
  const auto wait = limit_.next_allowed() - ReloadLimit::Clock::now();
  // Whole seconds, rounded up: the limit allows the reload once the wait is over.
  const auto seconds =
      std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(wait).count());
  later_ = g_timeout_add_seconds(
      static_cast<guint>(seconds),
      +[](gpointer self) {
        auto* recovery = static_cast<PageRecovery*>(self);
        recovery->later_ = 0;
        if (!recovery->limit_.allow(ReloadLimit::Clock::now())) {
          recovery->load_later();
          return G_SOURCE_REMOVE;
        }
        recovery->given_up_ = false;
        g_message("page: the wait is over; loading the page again");
        recovery->load_soon();
        return G_SOURCE_REMOVE;
      },
      this);
  return static_cast<guint>(seconds);
}

void PageRecovery::stop_waiting() {
  if (later_ != 0) g_source_remove(later_);
  later_ = 0;
}

void PageRecovery::stop_watching() {
  if (watch_ != 0) g_source_remove(watch_);
  watch_ = 0;
}

}  // namespace tovu
