#include <utility>

#include "commands/dispatcher.h"

namespace tovu {

Responder::Responder(std::function<void(Answer)> deliver) : deliver_(std::move(deliver)) {}

Responder::Responder(Responder&& other) noexcept : deliver_(std::move(other.deliver_)) {
  // A moved-from std::function is only "valid but unspecified": make sure it answers nothing.
  other.deliver_ = nullptr;
}

Responder::~Responder() { reject(kClosedChannelText); }

void Responder::resolve(std::string json_text) {
  if (!deliver_) return;
  // Cleared before delivering, so that whatever happens inside, the call is answered only once.
  auto deliver = std::exchange(deliver_, nullptr);
  deliver(Answer{true, std::move(json_text)});
}

void Responder::reject(std::string error_text) {
  if (!deliver_) return;
  auto deliver = std::exchange(deliver_, nullptr);
  deliver(Answer{false, std::move(error_text)});
}

}  // namespace tovu
