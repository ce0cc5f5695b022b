#pragma once
// How often the page may be loaded again on its own after its web process ended: a few times
// within a stretch of time, so that a page whose process ends at every load cannot loop. Plain
// C++: the caller tells the time.
#include <chrono>
#include <cstddef>
#include <deque>

namespace tovu {

class ReloadLimit {
 public:
  using Clock = std::chrono::steady_clock;

  ReloadLimit(std::size_t reloads, Clock::duration within);

  // Whether a reload at `now` stays within the limit; an allowed one is counted.
  bool allow(Clock::time_point now);
  // When the next reload is allowed, after a refused one: as the oldest counted one leaves the
  // stretch.
  Clock::time_point next_allowed() const;

  std::size_t reloads() const { return reloads_; }
  Clock::duration within() const { return within_; }

 private:
  std::size_t reloads_;
  Clock::duration within_;
  std::deque<Clock::time_point> recent_;  // the allowed reloads of the last `within_`, oldest first
};

}  // namespace tovu
