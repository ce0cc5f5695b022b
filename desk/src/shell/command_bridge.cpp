#include "shell/command_bridge.h"

#include <utility>

#include "access/access_check.h"
#include "shell/bridge_script.h"
#include "shell/gobject_ptr.h"
#include "shell/user_script.h"

namespace tovu {
namespace {

constexpr char kMalformedCallText[] = "the bridge received a malformed call";

// A page call's reply, handed back to the UI thread: WebKit objects are touched only there.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (context_) g_object_unref(context_);
    if (reply_) webkit_script_message_reply_unref(reply_);
  }

  // A result goes over as the dispatcher's JSON text itself, which the bridge script parses: a
  // value handed over as an object would reach the page with its keys in another order.
  void send(const Answer& answer) {
    if (!answer.ok) {
      webkit_script_message_reply_return_error_message(reply_, answer.text.c_str());
      return;
    }
    auto text = adopt(jsc_value_new_string(context_, answer.text.c_str()));
    webkit_script_message_reply_return_value(reply_, text.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

struct Delivery {
  std::unique_ptr<PendingReply> pending;
  Answer answer;
};

// Posts the answer to the UI thread; the responder calls this once, on any thread.
std::function<void(Answer)> deliver_on_ui_thread(std::unique_ptr<PendingReply> pending) {
  auto shared = std::make_shared<std::unique_ptr<PendingReply>>(std::move(pending));
  return [shared](Answer answer) {
    auto* delivery = new Delivery{std::move(*shared), std::move(answer)};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* d = static_cast<Delivery*>(data);
          if (d->pending) d->pending->send(d->answer);
          return G_SOURCE_REMOVE;
        },
        delivery, [](gpointer data) { delete static_cast<Delivery*>(data); });
  };
}

// A property of the page's message; null when the message is no object or lacks it.
GObjectPtr<JSCValue> property(JSCValue* message, const char* name) {
  if (!jsc_value_is_object(message)) return nullptr;
  auto value = adopt(jsc_value_object_get_property(message, name));
  if (!value || jsc_value_is_undefined(value.get())) return nullptr;
  return value;
}

// The whole text of a string value, a NUL inside it included.
std::string text_of(JSCValue* string) {
  GBytes* bytes = jsc_value_to_string_as_bytes(string);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data == nullptr ? "" : data, data == nullptr ? 0 : size);
  g_bytes_unref(bytes);
  return text;
}

std::optional<std::string> read_command(JSCValue* message) {
  auto command = property(message, "command");
  if (!command || !jsc_value_is_string(command.get())) return std::nullopt;
  return text_of(command.get());
}

std::optional<RawPayload> read_raw(JSCValue* raw) {
  GCharPtr text(jsc_value_to_json(raw, 0));
  if (!text) return std::nullopt;
  const Json bytes = Json::parse(text.get(), nullptr, false);
  if (!bytes.is_array()) return std::nullopt;
  RawPayload payload;
  for (const auto& byte : bytes) {
    if (!byte.is_number_unsigned() || byte.get<unsigned>() > 255) return std::nullopt;
    payload.bytes.push_back(static_cast<unsigned char>(byte.get<unsigned>()));
  }
  return payload;
}

// The bridge script sends the arguments as JSON text, byte arrays as a list of numbers. The
// text is parsed here, without recursion, and the parsed value is moved on, never copied.
std::optional<CallArguments> read_arguments(JSCValue* message) {
  if (auto raw = property(message, "raw"); raw && jsc_value_is_array(raw.get())) {
    return read_raw(raw.get());
  }
  auto args = property(message, "args");
  if (!args) return Json::object();
  if (!jsc_value_is_string(args.get())) return std::nullopt;
  Json json = Json::parse(text_of(args.get()), nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return CallArguments(std::move(json));
}

}  // namespace

std::string origin_of(const char* uri) {
  if (uri == nullptr) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return {};
  std::string origin;
  if (g_uri_get_host(parsed) != nullptr) {
    origin = std::string(g_uri_get_scheme(parsed)) + "://" + g_uri_get_host(parsed);
    if (g_uri_get_port(parsed) != -1) origin += ":" + std::to_string(g_uri_get_port(parsed));
  }
  g_uri_unref(parsed);
  return origin;
}

CommandBridge::CommandBridge(const AppConfig& config, Facilities& facilities)
    : config_(config), facilities_(facilities) {}

void CommandBridge::attach(WebKitUserContentManager* content, WebKitWebView* view,
                           std::string window_label) {
  view_ = view;
  window_label_ = std::move(window_label);
  add_page_script(content, bridge_script(), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                  config_.page_origin() + "/*");

  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(&CommandBridge::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, kBridgeHandlerName, nullptr);
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<CommandBridge*>(self)->handle(message, reply);
  return TRUE;
}

void CommandBridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  Responder responder(deliver_on_ui_thread(
      std::make_unique<PendingReply>(reply, jsc_value_get_context(message))));
  const auto command = read_command(message);
  if (!command) {
    responder.reject(kMalformedCallText);
    return;
  }
  // The sender is judged by the address the view shows, never by what the script says; the view
  // and its frames never leave our origin.
  const std::string origin = origin_of(webkit_web_view_get_uri(view_));
  const CallSource source{
      .origin = origin == config_.page_origin() ? PageOrigin::kLocal : PageOrigin::kRemote,
      .window_label = window_label_,
      .webview_label = window_label_};
  if (auto decision = check_call(source, *command); !decision.allowed) {
    responder.reject(std::move(decision.refusal));
    return;
  }
  auto args = read_arguments(message);
  if (!args) {
    responder.reject(kMalformedCallText);
    return;
  }
  if (!is_offered_by_shell(*command) ||
      !dispatch_command(*command, *args, std::move(responder), facilities_)) {
    responder.reject(not_found_text(*command));
  }
}

}  // namespace tovu
