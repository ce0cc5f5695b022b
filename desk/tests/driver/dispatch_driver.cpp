// dispatch-driver: test-only bridge from page tests to the real dispatcher; never installed.
//
// Usage: dispatch-driver [--pick PATH | --pick-cancel | --pick-nonlocal] [--notify-log FILE]
//
// Standard input, one JSON object a line (blank lines are skipped):
//   {"id": <any JSON>, "cmd": "<name>", "args": <any JSON>}       ("args" missing counts as {})
// Standard output, one line for each request, written whole and flushed:
//   {"id":<id>,"ok":<result JSON>}    the command succeeded; <result JSON> as the page receives it
//   {"id":<id>,"error":"<text>"}      the command failed, or has no such name:
//                                     "Command <name> not found"
// A line that is no JSON object with a text "cmd" is answered with an error line; its id is
// null when the line is not JSON at all, or when the id nests as deep as the JSON readers
// refuse. pick_folder answers from a worker thread, so its line may come after the lines of
// later requests: match answers by id.
//
// pick_folder answers what the folder dialog is set to pick when its request line is read:
//   --pick PATH       the folder PATH ("ok" with PATH as a JSON string; "error":
//                     "path is not valid Unicode" when PATH is no UTF-8)
//   --pick-cancel     the dialog is cancelled ("ok" with null); the default
//   --pick-nonlocal   a location that is no local path ("error": "URL is not a valid path")
// The driver-only command "__set_pick" changes that setting for the following pick_folder calls;
// it answers {"id":<id>,"ok":null}:
//   {"id":1,"cmd":"__set_pick","args":{"path":"/tmp/root"}}
//   {"id":2,"cmd":"__set_pick","args":{"cancel":true}}
//   {"id":3,"cmd":"__set_pick","args":{"nonlocal":true}}
//
// notify always accepts the notification. Each one handed over is recorded as one line
//   {"notify":{"title":"<title>","body":"<body>"}}
// on standard output, before the call's own answer, or appended to FILE with --notify-log FILE.
//
// At the end of input the driver waits for pending pick_folder answers, then exits with 0.
// Exit code 2: bad command line or notify log that cannot be opened.
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/dispatcher.h"
#include "commands/facilities.h"
#include "store/utf8.h"
#include "commands/thread_runtime.h"
#include "store/json_depth.h"
#include "store/json_forms.h"

namespace {

using tovu::Json;

// Whole lines, one writer at a time: pick_folder answers from worker threads.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : out_(out) {}
  void write(const std::string& line) {
    std::lock_guard lock(mutex_);
    out_ << line << '\n' << std::flush;
  }

 private:
  std::mutex mutex_;
  std::ostream& out_;
};

std::string ok_line(const Json& id, const std::string& result_json) {
  return "{\"id\":" + id.dump() + ",\"ok\":" + result_json + "}";
}

std::string error_line(const Json& id, const std::string& text) {
  // Output must stay valid JSON even when a text carries bytes that are no UTF-8.
  return "{\"id\":" + id.dump() + ",\"error\":" + tovu::json_quote(tovu::utf8_lossy(text)) + "}";
}

// What the folder dialog answers; one copy per pick_folder call, taken when its line is read.
class ScriptedDialog final : public tovu::DialogFacility {
 public:
  explicit ScriptedDialog(tovu::DialogOutcome outcome) : outcome_(std::move(outcome)) {}
  void pick_folder(std::function<void(tovu::DialogOutcome)> done) override { done(outcome_); }

 private:
  tovu::DialogOutcome outcome_;
};

class RecordingNotifications final : public tovu::NotificationFacility {
 public:
  explicit RecordingNotifications(LineWriter& log) : log_(log) {}
  tovu::Result<void> show(const std::string& title, const std::string& body) override {
    log_.write("{\"notify\":{\"title\":" + tovu::json_quote(title) +
               ",\"body\":" + tovu::json_quote(body) + "}}");
    return {};
  }

 private:
  LineWriter& log_;
};

// The value under `key` of a request object, moved out of it; `absent` when there is none.
Json take(Json& request, const char* key, Json absent) {
  if (!request.is_object()) return absent;
  auto found = request.find(key);
  return found == request.end() ? absent : std::move(*found);
}

bool is_true(const Json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && *found == true;
}

// The dialog outcome that "__set_pick"'s arguments name; nothing when they name none.
std::optional<tovu::DialogOutcome> pick_setting(const Json& args) {
  if (!args.is_object()) return std::nullopt;
  if (auto path = args.find("path"); path != args.end() && path->is_string()) {
    return tovu::DialogOutcome(tovu::ChosenLocation{path->get<std::string>()});
  }
  if (is_true(args, "cancel")) return tovu::DialogOutcome();
  if (is_true(args, "nonlocal")) {
    return tovu::DialogOutcome(tovu::ChosenLocation{std::nullopt});
  }
  return std::nullopt;
}

struct Options {
  tovu::DialogOutcome pick;
  std::optional<std::string> notify_log;
};

std::optional<Options> read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--pick" && i + 1 < argc) {
      options.pick = tovu::ChosenLocation{std::string(argv[++i])};
    } else if (arg == "--pick-cancel") {
      options.pick = std::nullopt;
    } else if (arg == "--pick-nonlocal") {
      options.pick = tovu::ChosenLocation{std::nullopt};
    } else if (arg == "--notify-log" && i + 1 < argc) {
      options.notify_log = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return options;
}

class Driver {
 public:
  Driver(LineWriter& out, tovu::NotificationFacility& notifications, tovu::DialogOutcome pick)
      : out_(out), notifications_(notifications), pick_(std::move(pick)) {}

  void handle(const std::string& line) {
    Json request;
    try {
      request = Json::parse(line);
    } catch (const Json::exception& e) {
      out_.write(error_line(nullptr, e.what()));
      return;
    }
    // Parts of the request are moved out, never copied: a copy recurses once per level.
    const Json id = take(request, "id", Json());
    if (tovu::exceeds_depth_limit(id)) {
      out_.write(error_line(nullptr, std::string("id: ") + tovu::kRecursionLimitText));
      return;
    }
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
      out_.write(error_line(id, "request line needs an object with a text \"cmd\""));
      return;
    }
    const std::string cmd = request["cmd"].get<std::string>();
    Json args = take(request, "args", Json::object());

    if (cmd == "__set_pick") {
      auto setting = pick_setting(args);
      if (!setting) {
        out_.write(error_line(id,
                              "__set_pick needs {\"path\":...}, {\"cancel\":true} or "
                              "{\"nonlocal\":true}"));
        return;
      }
      pick_ = std::move(*setting);
      out_.write(ok_line(id, "null"));
      return;
    }

    // Each call gets the dialog setting of this moment; kept until the end, as its worker may
    // still use it.
    dialogs_.emplace_back(pick_);
    tovu::Facilities facilities{dialogs_.back(), notifications_, runtime_};
    tovu::Responder responder([this, id](tovu::Answer answer) {
      out_.write(answer.ok ? ok_line(id, answer.text) : error_line(id, answer.text));
    });
    if (!tovu::dispatch_command(cmd, tovu::CallArguments(std::move(args)), std::move(responder),
                                facilities)) {
      responder.reject(tovu::not_found_text(cmd));
    }
  }

 private:
  LineWriter& out_;
  tovu::NotificationFacility& notifications_;
  tovu::DialogOutcome pick_;
  std::deque<ScriptedDialog> dialogs_;
  // Declared last: destroyed first, waiting for the workers that use the dialogs above.
  tovu::ThreadRuntime runtime_;
};

}  // namespace

int main(int argc, char** argv) {
  auto options = read_options(argc, argv);
  if (!options) {
    std::cerr << "usage: dispatch-driver [--pick PATH | --pick-cancel | --pick-nonlocal] "
                 "[--notify-log FILE]\n";
    return 2;
  }
  LineWriter out(std::cout);
  std::ofstream log_file;
  std::optional<LineWriter> log_writer;
  if (options->notify_log) {
    log_file.open(*options->notify_log, std::ios::app);
    if (!log_file) {
      std::cerr << "dispatch-driver: cannot open " << *options->notify_log << "\n";
      return 2;
    }
    log_writer.emplace(log_file);
  }
  RecordingNotifications notifications(log_writer ? *log_writer : out);

  Driver driver(out, notifications, std::move(options->pick));
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    driver.handle(line);
  }
  return 0;
}
