#pragma once
// The only way from the page into native code: a command name, its arguments, one answer.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/facilities.h"
#include "store/json_forms.h"

namespace tovu {

// The rejection of a call whose answer can no longer come.
inline constexpr char kClosedChannelText[] = "receiving on a closed channel";

// ok: `text` is the JSON text of the result; otherwise `text` is the error text.
struct Answer {
  bool ok = false;
  std::string text;
};

// Answers a call exactly once; callable from any thread. A responder destroyed without having
// answered rejects the call with "receiving on a closed channel" so no page promise is left
// hanging.
class Responder {
 public:
  explicit Responder(std::function<void(Answer)> deliver);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) = delete;
  Responder(const Responder&) = delete;
  ~Responder();

  void resolve(std::string json_text);
  void reject(std::string error_text);

 private:
  std::function<void(Answer)> deliver_;
};

// Arguments as the bridge delivered them: parsed JSON, or raw bytes.
struct RawPayload {
  std::vector<unsigned char> bytes;
};
using CallArguments = std::variant<Json, RawPayload>;

struct Facilities {
  DialogFacility& dialog;
  NotificationFacility& notifications;
  AsyncRuntime& runtime;
};

inline constexpr const char* kCommandNames[] = {"list_tasks",     "create_task",  "archive_task",
                                                "unarchive_task", "read_members", "write_members",
                                                "pick_folder",    "notify"};

bool is_own_command(std::string_view name);

// true: the call was taken and `responder` moved from; it is answered now or, for pick_folder,
// later from a worker. false: no command of that name; `responder` is left untouched and the
// caller rejects it with not_found_text(name).
bool dispatch_command(const std::string& name, const CallArguments& args, Responder&& responder,
                      Facilities& facilities);

std::string not_found_text(std::string_view name);

}  // namespace tovu
