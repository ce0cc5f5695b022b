// pick_folder: answered later, from a worker, with the outcome of its own dialog.
#include "commands/pick_folder.h"

#include <gtest/gtest.h>

#include <thread>

#include "command_fixture.h"

namespace tovu {
namespace {

using testing::AnswerBox;
using testing::CommandFixture;

// An outcome the dialog reports, and the answer it must produce.
struct OutcomeCase {
  const char* name;
  DialogOutcome outcome;
  bool ok;
  std::string text;
};

TEST(PickFolder, EachOutcomeGivesItsAnswer) {
  // Paths are answered as JSON strings, escaped but otherwise as reported. A missing outcome means
  // cancelled and answers null, while a location without a path or with bytes that are not UTF-8
  // is an error.
  const OutcomeCase cases[] = {
      {"cancelled", std::nullopt, true, "null"},
      {"local folder", ChosenLocation{"/home/ユーザー/共有 依頼"}, true,
       "\"/home/ユーザー/共有 依頼\""},
      {"drive-letter path kept as reported", ChosenLocation{"C:\\Users\\a\\"}, true,
       R"("C:\\Users\\a\\")"},
      {"network share", ChosenLocation{"\\\\server\\share"}, true, R"("\\\\server\\share")"},
      {"quote and control characters escaped", ChosenLocation{"/a\"b\n\x01"}, true,
       R"("/a\"b\n\u0001")"},
      {"bytes that are no UTF-8", ChosenLocation{"/mnt/caf\xE9/x"}, false,
       "path is not valid Unicode"},
      {"a lone surrogate's bytes", ChosenLocation{"/mnt/\xED\xA0\x80"}, false,
       "path is not valid Unicode"},
      {"no file-system path", ChosenLocation{std::nullopt}, false, "URL is not a valid path"},
  };
  for (const OutcomeCase& c : cases) {
    // Each case gets a fresh fixture, so dialog index 0 is always this case's own dialog.
    CommandFixture fixture;
    AnswerBox box;
    // Whatever the page sends is not read.
    ASSERT_TRUE(dispatch_command("pick_folder", Json::parse(R"({"app":1,"x":[]})"), box.responder(),
                                 fixture.facilities));
    // The dialog opens on a worker, so the test waits before taking its callback; take would throw
    // on an empty list.
    fixture.dialogs.wait_opened(1);
    fixture.dialogs.take(0)(c.outcome);
    Answer answer = box.wait();
    EXPECT_EQ(answer.ok, c.ok) << c.name;
    EXPECT_EQ(answer.text, c.text) << c.name;
  }
}

TEST(PickFolder, AnswersFromTheWorkerAfterTheDispatcherReturned) {
  CommandFixture fixture;
  AnswerBox box;
  ASSERT_TRUE(dispatch_command("pick_folder", RawPayload{}, box.responder(), fixture.facilities));
  fixture.dialogs.wait_opened(1);
  EXPECT_FALSE(box.answered());  // the dialog is still open

  // The dialog facility calls back on a thread of its own.
  std::thread dialog_thread([done = fixture.dialogs.take(0)] { done(ChosenLocation{"/srv/x"}); });
  const std::thread::id dialog_id = dialog_thread.get_id();
  Answer answer = box.wait();
  dialog_thread.join();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "\"/srv/x\"");
  // The answer is sent from a runtime worker: neither the test thread nor the dialog thread.
  EXPECT_NE(box.answered_on(), std::this_thread::get_id());
  EXPECT_NE(box.answered_on(), dialog_id);
}

TEST(PickFolder, DroppedCallbackIsAClosedChannel) {
  CommandFixture fixture;
  AnswerBox box;
  ASSERT_TRUE(dispatch_command("pick_folder", Json::object(), box.responder(), fixture.facilities));
  fixture.dialogs.wait_opened(1);
  // Assigning nullptr to the taken temporary destroys the callback without calling it.
  fixture.dialogs.take(0) = nullptr;  // the facility lets go without calling it
  Answer answer = box.wait();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "receiving on a closed channel");
}

TEST(PickFolder, CallbackCalledTwiceKeepsTheFirstOutcome) {
  CommandFixture fixture;
  AnswerBox box;
  ASSERT_TRUE(dispatch_command("pick_folder", Json::object(), box.responder(), fixture.facilities));
  fixture.dialogs.wait_opened(1);
  auto done = fixture.dialogs.take(0);
  done(ChosenLocation{"/first"});
  done(std::nullopt);  // ignored, no exception, no second answer
  EXPECT_EQ(box.wait().text, "\"/first\"");
}

TEST(PickFolder, SecondCallWhileOneIsOpenGetsItsOwnOutcome) {
  CommandFixture fixture;
  AnswerBox first;
  AnswerBox second;
  ASSERT_TRUE(
      dispatch_command("pick_folder", Json::object(), first.responder(), fixture.facilities));
  fixture.dialogs.wait_opened(1);
  ASSERT_TRUE(
      dispatch_command("pick_folder", Json::object(), second.responder(), fixture.facilities));
  fixture.dialogs.wait_opened(2);

  // Meanwhile other commands still answer at once.
  auto listed = fixture.call("list_tasks", R"({})");
  ASSERT_TRUE(listed);
  EXPECT_FALSE(listed->ok);

  // Closing the second dialog first answers only the second call, so each outcome follows its own
  // dialog rather than the order of opening.
  fixture.dialogs.take(1)(ChosenLocation{"/second"});
  EXPECT_EQ(second.wait().text, "\"/second\"");
  EXPECT_FALSE(first.answered());
  fixture.dialogs.take(0)(std::nullopt);
  Answer answer = first.wait();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
}

// A runtime that cannot start the task drops it; the page still gets an answer.
class RefusingRuntime final : public AsyncRuntime {
 public:
  // spawn discards the task, so the worker that would open the dialog never runs.
  void spawn(std::function<void()>) override {}
};

TEST(PickFolder, TaskDroppedByTheRuntimeStillAnswers) {
  CommandFixture fixture;
  RefusingRuntime refusing;
  Facilities facilities{fixture.dialogs, fixture.notifications, refusing};
  AnswerBox box;
  ASSERT_TRUE(dispatch_command("pick_folder", Json::object(), box.responder(), facilities));
  // Dropping the unrun task must still answer the call; otherwise this wait would never return.
  Answer answer = box.wait();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "receiving on a closed channel");
}

}  // namespace
}  // namespace tovu
