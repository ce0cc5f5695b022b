// The test driver's line protocol, which the page tests rely on: the built driver is run on a
// file of request lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "store/json_forms.h"

namespace tovu {
namespace {

using testing::TempDir;

std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the driver with `options` on `input`; its output lines and exit status.
struct DriverRun {
  std::vector<std::string> lines;
  int status = -1;
};

DriverRun run_driver(const TempDir& dir, const std::string& options, const std::string& input) {
  const auto in_path = dir.path() / "in.jsonl";
  const auto out_path = dir.path() / "out.jsonl";
  std::ofstream(in_path) << input;
  const std::string command = std::string("'") + TOVU_DISPATCH_DRIVER + "' " + options + " <'" +
                              in_path.string() + "' >'" + out_path.string() + "'";
  DriverRun run;
  run.status = std::system(command.c_str());
  run.lines = read_lines(out_path);
  return run;
}

// Answer lines by their id (as JSON text); other lines (notify records) in order.
struct Output {
  std::map<std::string, Json> by_id;
  std::vector<std::string> others;
  std::map<std::string, std::size_t> position;
};

Output sort_out(const std::vector<std::string>& lines) {
  Output out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Json line = Json::parse(lines[i]);  // every line is one JSON object
    if (line.contains("id")) {
      const std::string id = line["id"].dump();
      EXPECT_FALSE(out.by_id.count(id)) << "two answers for " << id;
      out.by_id[id] = line;
      out.position[id] = i;
    } else {
      out.others.push_back(lines[i]);
      out.position[lines[i]] = i;
    }
  }
  return out;
}

TEST(DispatchDriver, AnswersEveryLineByItsId) {
  TempDir dir;
  TempDir root;
  const std::string r = Json(root.str()).dump();
  const std::string input =
      R"({"id":1,"cmd":"read_members","args":{"root":)" + r + "}}\n" +
      R"({"id":2,"cmd":"write_members","args":{"root":)" + r +
      R"(,"members":[{"name":"佐藤","yomi":"さとう","icon":"🐱"}]}})" + "\n" +
      R"({"id":3,"cmd":"read_members","args":{"root":)" + r + "}}\n" +
      R"({"id":"four","cmd":"list_tasks","args":{}})" + "\n" +
      R"({"id":5,"cmd":"List_Tasks","args":{"root":)" + r + "}}\n" + "this is no JSON\n" + "\n" +
      R"({"id":6,"cmd":"pick_folder","args":{}})" + "\n" +
      R"({"id":7,"cmd":"__set_pick","args":{"cancel":true}})" + "\n" +
      R"({"id":8,"cmd":"pick_folder"})" + "\n" +
      R"({"id":9,"cmd":"__set_pick","args":{"nonlocal":true}})" + "\n" +
      R"({"id":10,"cmd":"pick_folder","args":{}})" + "\n" +
      R"({"id":11,"cmd":"__set_pick","args":{"path":"/srv/二"}})" + "\n" +
      R"({"id":12,"cmd":"pick_folder","args":{}})" + "\n" +
      R"({"id":13,"cmd":"notify","args":{"title":"新しい依頼が届きました","body":"a\"b"}})" + "\n" +
      R"({"id":14,"cmd":"notify","args":{"title":"t"}})" + "\n" + R"({"id":15,"args":{}})" + "\n";
  DriverRun run = run_driver(dir, "--pick '/home/a b'", input);
  EXPECT_EQ(run.status, 0);
  Output out = sort_out(run.lines);

  auto ok = [&](const std::string& id) { return out.by_id.at(id).at("ok").dump(); };
  auto error = [&](const std::string& id) {
    return out.by_id.at(id).at("error").get<std::string>();
  };
  EXPECT_EQ(ok("1"), "[]");
  EXPECT_EQ(ok("2"), "null");
  EXPECT_EQ(out.by_id.at("3").at("ok"),
            Json::parse(R"([{"name":"佐藤","yomi":"さとう","icon":"🐱"}])"));
  EXPECT_TRUE(std::filesystem::exists(root.path() / "members.json"));
  EXPECT_EQ(error("\"four\""),
            "invalid args `root` for command `list_tasks`: command list_tasks missing required key "
            "root");
  EXPECT_EQ(error("5"), "Command List_Tasks not found");
  ASSERT_TRUE(out.by_id.count("null"));
  EXPECT_TRUE(out.by_id.at("null").at("error").is_string());
  // Each pick answers what the dialog was set to when its line was read.
  EXPECT_EQ(ok("6"), "\"/home/a b\"");
  EXPECT_EQ(ok("7"), "null");
  EXPECT_EQ(ok("8"), "null");
  EXPECT_EQ(error("10"), "URL is not a valid path");
  EXPECT_EQ(out.by_id.at("12").at("ok"), "/srv/二");
  EXPECT_EQ(ok("13"), "null");
  EXPECT_EQ(error("14"),
            "invalid args `body` for command `notify`: command notify missing required key body");
  EXPECT_TRUE(out.by_id.at("15").contains("error"));

  // One notify record, before the answer of its call; the refused call shows nothing.
  ASSERT_EQ(out.others.size(), 1u);
  EXPECT_EQ(Json::parse(out.others[0]),
            Json::parse(R"({"notify":{"title":"新しい依頼が届きました","body":"a\"b"}})"));
  EXPECT_LT(out.position.at(out.others[0]), out.position.at("13"));
  EXPECT_EQ(out.by_id.size(), 16u);
}

TEST(DispatchDriver, NotifyLogAndCancelledPickByDefault) {
  TempDir dir;
  const auto log = dir.path() / "notify.jsonl";
  const std::string input =
      R"({"id":1,"cmd":"notify","args":{"title":"依頼が完了しました","body":""}})"
      "\n"
      R"({"id":2,"cmd":"pick_folder","args":{}})"
      "\n";
  DriverRun run = run_driver(dir, "--notify-log '" + log.string() + "'", input);
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 2u);
  Output out = sort_out(run.lines);
  EXPECT_EQ(out.by_id.at("1").at("ok"), nullptr);
  EXPECT_EQ(out.by_id.at("2").at("ok"), nullptr);
  EXPECT_EQ(read_lines(log),
            std::vector<std::string>{R"({"notify":{"title":"依頼が完了しました","body":""}})"});
}

// Arguments (or an id) nested far deeper than any reader goes are refused, and the driver
// answers every line and ends normally.
TEST(DispatchDriver, DeeplyNestedRequestsAreRefused) {
  TempDir dir;
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string input = R"({"id":1,"cmd":"list_tasks","args":{"root":)" + deep + "}}\n" +
                            R"({"id":2,"cmd":"list_tasks","args":)" + deep + "}\n" +
                            R"({"id":)" + deep + R"(,"cmd":"list_tasks","args":{}})" + "\n";
  DriverRun run = run_driver(dir, "", input);
  EXPECT_EQ(run.status, 0);
  Output out = sort_out(run.lines);
  ASSERT_EQ(out.by_id.size(), 3u);
  EXPECT_EQ(out.by_id.at("1").at("error"),
            "invalid args `root` for command `list_tasks`: recursion limit exceeded");
  // Arguments that are no object hold no keys, however deep they go.
  EXPECT_EQ(out.by_id.at("2").at("error"),
            "invalid args `root` for command `list_tasks`: command list_tasks missing required key "
            "root");
  EXPECT_EQ(out.by_id.at("null").at("error"), "id: recursion limit exceeded");
}

// A folder chosen under a name that is no UTF-8 is refused, not answered as another path.
TEST(DispatchDriver, PickOfAFolderNamedInBytesThatAreNoUtf8IsRefused) {
  TempDir dir;
  DriverRun run = run_driver(dir, "--pick '/srv/caf\xE9'",
                             R"({"id":1,"cmd":"pick_folder","args":{}})" "\n");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(Json::parse(run.lines[0]),
            Json::parse(R"({"id":1,"error":"path is not valid Unicode"})"));
}

TEST(DispatchDriver, BadCommandLineIsRefused) {
  TempDir dir;
  DriverRun run = run_driver(dir, "--no-such-option 2>/dev/null", "");
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(run.lines.empty());
}

}  // namespace
}  // namespace tovu
