// dispatch_command with every command name on arbitrary argument JSON (or raw bytes), against a
// scratch root that every call is pointed at. The facilities are stand-ins: the dialog answers
// at once with an outcome the input picks, notifications are accepted, spawned work runs inline.
#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "store/utf8.h"
#include "fuzz_check.h"
#include "scratch_folder.h"
#include "store/members_file.h"
#include "store/task_file.h"
#include "store/task_ops.h"

namespace {

namespace fs = std::filesystem;
using tovu::Json;

class ChosenDialog : public tovu::DialogFacility {
 public:
  enum class Outcome { kCancel, kPath, kNotAPath, kDropped };
  ChosenDialog(Outcome outcome, std::string path) : outcome_(outcome), path_(std::move(path)) {}
  void pick_folder(std::function<void(tovu::DialogOutcome)> done) override {
    switch (outcome_) {
      case Outcome::kCancel:
        return done(std::nullopt);
      case Outcome::kPath:
        return done(tovu::ChosenLocation{path_});
      case Outcome::kNotAPath:
        return done(tovu::ChosenLocation{std::nullopt});
      case Outcome::kDropped:
        return;
    }
  }

 private:
  Outcome outcome_;
  std::string path_;
};

class AcceptingNotifications : public tovu::NotificationFacility {
 public:
  tovu::Result<void> show(const std::string&, const std::string&) override { return {}; }
};

class InlineRuntime : public tovu::AsyncRuntime {
 public:
  void spawn(std::function<void()> task) override { task(); }
};

// The eight commands and names that must match none of them.
const char* const kNames[] = {"list_tasks",
                              "create_task",
                              "archive_task",
                              "unarchive_task",
                              "read_members",
                              "write_members",
                              "pick_folder",
                              "notify",
                              "List_Tasks",
                              "notify ",
                              ""};

bool is_utf8(const std::string& text) {
  try {
    (void)Json(text).dump();
    return true;
  } catch (const Json::exception&) {
    return false;
  }
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A root with one open and one done request and a member list, afresh for every input.
void reset_root(const std::string& root) {
  fs::remove_all(root);
  fs::create_directories(root + "/inbox");
  fs::create_directories(root + "/archive");
  tovu::Task task{
      "", "佐藤", "鈴木", "確認", "2026-03-10", "", "open", "2026-03-05T09:07:02+09:00", "note"};
  write_file(root + "/inbox/a.md", tovu::render_task(task));
  task.status = "done";
  write_file(root + "/archive/b.md", tovu::render_task(task));
  write_file(root + "/members.json", tovu::render_members({{"佐藤", "さとう", "😀"}}));
}

// Nothing of a call may land outside the root: the scratch folder holds the root alone.
void check_confined() {
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(scratch().path())) {
    FUZZ_CHECK(entry.path().filename() == "root");
    ++entries;
  }
  FUZZ_CHECK(entries == 1);
}

void check_answer(const std::string& name, const Json& args, const std::string& root,
                  const tovu::Answer& answer, const ChosenDialog::Outcome outcome,
                  const std::string& path) {
  if (!answer.ok) {
    FUZZ_CHECK(!answer.text.empty());
    FUZZ_CHECK(is_utf8(answer.text));
    if (name == "pick_folder" && outcome == ChosenDialog::Outcome::kPath) {
      FUZZ_CHECK(!tovu::is_valid_utf8(path) && answer.text == "path is not valid Unicode");
    }
    return;
  }
  const Json result = Json::parse(answer.text, nullptr, false);
  FUZZ_CHECK(!result.is_discarded());
  if (name == "create_task" || name == "archive_task" || name == "unarchive_task") {
    // The answered request is the file now on disk.
    const auto task = tovu::task_from_json(result);
    FUZZ_CHECK(task.ok());
    std::ifstream in(root + "/" + task->file, std::ios::binary);
    FUZZ_CHECK(in.good());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto stored = tovu::parse_task(text, task->file);
    FUZZ_CHECK(stored.has_value());
    FUZZ_CHECK(stored->title == task->title && stored->created == task->created);
    FUZZ_CHECK(stored->status == (name == "archive_task" ? "done" : "open"));
    FUZZ_CHECK(task->file.starts_with(name == "archive_task" ? "archive/" : "inbox/"));
  } else if (name == "write_members") {
    const auto written = tovu::members_from_json_array(args.at("members"));
    const auto read = tovu::read_members(root);
    FUZZ_CHECK(written.ok() && read.ok() && *read == *written);
    FUZZ_CHECK(answer.text == "null");
  } else if (name == "list_tasks" || name == "read_members") {
    FUZZ_CHECK(result.is_array());
  } else if (name == "notify") {
    FUZZ_CHECK(answer.text == "null");
  } else if (name == "pick_folder") {
    FUZZ_CHECK(outcome == ChosenDialog::Outcome::kCancel ||
               outcome == ChosenDialog::Outcome::kPath);
    if (outcome == ChosenDialog::Outcome::kCancel) {
      FUZZ_CHECK(answer.text == "null");
    } else {
      // Only a path that is valid UTF-8 is answered, and then exactly as chosen.
      FUZZ_CHECK(result.is_string() && result.get<std::string>() == path);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string name = input.PickValueInArray(kNames);
  const bool raw = input.ConsumeBool();
  const auto outcome = static_cast<ChosenDialog::Outcome>(input.ConsumeIntegralInRange(0, 3));
  const std::string path = input.ConsumeRandomLengthString(64);
  const std::string rest = input.ConsumeRemainingBytesAsString();

  const std::string root = scratch().path() + "/root";
  reset_root(root);
  Json args = Json::parse(rest, nullptr, false);
  if (args.is_discarded()) args = nullptr;
  // Every root the input names is the scratch root, so nothing else on this machine is touched.
  if (args.is_object() && args.contains("root") && args["root"].is_string()) args["root"] = root;
  tovu::CallArguments call_args = args;
  if (raw) call_args = tovu::RawPayload{std::vector<unsigned char>(rest.begin(), rest.end())};

  ChosenDialog dialog(outcome, path);
  AcceptingNotifications notifications;
  InlineRuntime runtime;
  tovu::Facilities facilities{dialog, notifications, runtime};
  std::vector<tovu::Answer> answers;
  tovu::Responder responder([&answers](tovu::Answer answer) { answers.push_back(answer); });

  const bool taken = tovu::dispatch_command(name, call_args, std::move(responder), facilities);
  FUZZ_CHECK(taken == tovu::is_own_command(name));
  if (!taken) {
    FUZZ_CHECK(answers.empty());
    FUZZ_CHECK(tovu::not_found_text(name) == "Command " + name + " not found");
    return 0;
  }
  // Every taken call is answered exactly once, here at once since spawned work runs inline.
  FUZZ_CHECK(answers.size() == 1);
  if (raw && name != "pick_folder") FUZZ_CHECK(!answers[0].ok);
  check_answer(name, args, root, answers[0], outcome, path);
  check_confined();
  return 0;
}
