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

const char* what_ended(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "went over its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the program";
  }
  return "ended";
}

}  // namespace

PageRecovery::PageRecovery(WebKitWebView* view, std::string page_uri)
    : view_(view), page_uri_(std::move(page_uri)), limit_(kReloads, kWithin) {
  handler_ = g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

PageRecovery::~PageRecovery() {
  if (pending_ != 0) g_source_remove(pending_);
  stop_waiting();
  g_signal_handler_disconnect(view_, handler_);
}

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  if (!recovery->limit_.allow(ReloadLimit::Clock::now())) {
    recovery->given_up_ = true;
    const guint seconds = recovery->load_later();
    g_warning(
        "page: the web process %s again after %zu reloads within %lld minutes; the page "
        "is loaded again in %u s, or when the window is next shown",
        what_ended(reason), recovery->limit_.reloads(),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::minutes>(recovery->limit_.within()).count()),
        seconds);
    return;
  }
  g_message("page: the web process %s; loading the page again", what_ended(reason));
  recovery->load_soon();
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
  pending_ = g_idle_add(
      +[](gpointer self) {
        auto* recovery = static_cast<PageRecovery*>(self);
        recovery->pending_ = 0;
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

}  // namespace tovu
