/*
 * Tests that a Responder built around a callback delivers exactly one Answer. The first resolve or
 * reject wins. A rejection's text arrives unchanged. A responder dropped unanswered delivers a
 * closed-channel rejection. After a move, only the new owner answers.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "commands/dispatcher.h"

namespace tovu {
namespace {

struct Delivered {
  std::vector<Answer> answers;
  // The lambda captures this, so a Delivered must outlive every Responder it hands out; each test
  // keeps it in the enclosing scope.
  Responder responder() {
    return Responder([this](Answer answer) { answers.push_back(std::move(answer)); });
  }
};

TEST(Responder, AnswersOnlyTheFirstTime) {
  Delivered delivered;
  {
    Responder responder = delivered.responder();
    responder.resolve("[]");
    responder.reject("late");
    responder.resolve("null");
  }
  ASSERT_EQ(delivered.answers.size(), 1u);
  EXPECT_TRUE(delivered.answers[0].ok);
  EXPECT_EQ(delivered.answers[0].text, "[]");
}

TEST(Responder, RejectionIsDeliveredAsIs) {
  Delivered delivered;
  // A temporary responder answers and is destroyed in one statement; the single answer shows the
  // later destruction added nothing and non-ASCII text passed through untouched.
  delivered.responder().reject("フォルダが見つかりません");
  ASSERT_EQ(delivered.answers.size(), 1u);
  EXPECT_FALSE(delivered.answers[0].ok);
  EXPECT_EQ(delivered.answers[0].text, "フォルダが見つかりません");
}

TEST(Responder, DroppedUnansweredRejectsAsClosedChannel) {
  Delivered delivered;
  { Responder responder = delivered.responder(); }
  ASSERT_EQ(delivered.answers.size(), 1u);
  EXPECT_FALSE(delivered.answers[0].ok);
  EXPECT_EQ(delivered.answers[0].text, "receiving on a closed channel");
}

TEST(Responder, OnlyTheMovedToResponderAnswers) {
  Delivered delivered;
  Responder first = delivered.responder();
  {
    Responder second(std::move(first));
    // A resolve on the moved-from responder must reach no one.
    first.resolve("\"from the moved-from one\"");
    EXPECT_TRUE(delivered.answers.empty());
    second.resolve("null");
  }
  // Destroying the moved-from one adds no closed-channel rejection either.
  { Responder gone(std::move(first)); }
  ASSERT_EQ(delivered.answers.size(), 1u);
  EXPECT_EQ(delivered.answers[0].text, "null");
}

}  // namespace
}  // namespace tovu
