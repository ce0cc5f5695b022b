/*
 * A sliding window: allow drops counted times at least `within_` old, then admits and records one
 * while fewer than `reloads_` remain.
 */
#include "shell/reload_limit.h"

namespace tovu {

ReloadLimit::ReloadLimit(std::size_t reloads, Clock::duration within)
    : reloads_(reloads), within_(within) {}

bool ReloadLimit::allow(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= within_) recent_.pop_front();
  if (recent_.size() >= reloads_) return false;
  recent_.push_back(now);
  return true;
}

ReloadLimit::Clock::time_point ReloadLimit::next_allowed() const {
  // Example: 3 reloads per 5 minutes, counted at 0, 1 and 2 minutes: the next is allowed at 5.
  return recent_.empty() ? Clock::time_point{} : recent_.front() + within_;
}

}  // namespace tovu
