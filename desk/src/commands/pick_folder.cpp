#include "commands/pick_folder.h"

#include <future>
#include <memory>
#include <utility>

#include "store/utf8.h"
#include "store/json_forms.h"

namespace tovu {

Result<std::string> pick_outcome_json(const DialogOutcome& outcome) {
  if (!outcome) return std::string("null");
  if (!outcome->path) return fail(kNotAPathText);
  if (!is_valid_utf8(*outcome->path)) return fail(kNotUnicodeText);
  return json_quote(*outcome->path);
}

void run_pick_folder(DialogFacility& dialog, Responder responder) {
  // The callback alone owns the sending end, so dropping it unsent breaks the channel.
  auto sender = std::make_shared<std::promise<DialogOutcome>>();
  std::future<DialogOutcome> receiver = sender->get_future();
  dialog.pick_folder([sender = std::move(sender)](DialogOutcome outcome) {
    try {
      sender->set_value(std::move(outcome));
    } catch (const std::future_error&) {
      // A second call of the callback: the first outcome stands.
    }
  });

  DialogOutcome outcome;
  try {
    outcome = receiver.get();
  } catch (const std::future_error&) {
    responder.reject(kClosedChannelText);
    return;
  }
  auto answer = pick_outcome_json(outcome);
  if (answer) {
    responder.resolve(std::move(answer).value());
  } else {
    responder.reject(answer.error());
  }
}

}  // namespace tovu
