// The user's yes/no question goes to the form of the user interface the
// process has: the status window before a front end, either before the
// console (whose form the stop poll's tests try).
#include <gtest/gtest.h>

#include <string>

#include "platform/support/UserQuestion.h"

namespace user_question_test {

std::string asked;

bool windowSaysYes(const char* question, const char* title) {
  asked = std::string("window: ") + title + ": " + question;
  return true;
}

bool frontEndSaysNo(const char* question, const char* title) {
  asked = std::string("front end: ") + title + ": " + question;
  return false;
}

TEST(UserQuestion, TheWindowAnswersBeforeTheFrontEnd) {
  sp_InstallUserQuestion(UserInterface::FrontEnd, frontEndSaysNo);
  sp_InstallUserQuestion(UserInterface::Window, windowSaysYes);
  EXPECT_TRUE(sp_AskUserYesNo("Go on?", "Title"));
  EXPECT_EQ(asked, "window: Title: Go on?");
  sp_InstallUserQuestion(UserInterface::Window, nullptr);
  EXPECT_FALSE(sp_AskUserYesNo("Stop?", "Other"));
  EXPECT_EQ(asked, "front end: Other: Stop?");
  sp_InstallUserQuestion(UserInterface::FrontEnd, nullptr);
}

} // namespace user_question_test
