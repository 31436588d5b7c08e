// The per-circuit error, warning and message lists, the message-handler
// message, internal errors and the debug log.
#include "kernel/CktErrorList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "kernel/OptionBlock.h"
#include "kernel/tests/TestCircuit.h"
#include "platform/support/MessageHandler.h"

namespace {

// Writes errors, warnings and messages to a circuit through both the kernel and the device-facing
// functions, then reads the lists back. These helpers start from an empty vector because the
// readers append to what they are given. Repeated texts, formatting, length limits and concurrent
// writers are checked on the lists, while the debug log is checked through a real file and a
// captured message handler.
std::vector<YString> errorsOf(Circuit* c) {
  std::vector<YString> out;
  CKTgetErrors(c, &out);
  return out;
}
std::vector<YString> warningsOf(Circuit* c) {
  std::vector<YString> out;
  CKTgetWarnings(c, &out);
  return out;
}
std::vector<YString> messagesOf(Circuit* c) {
  std::vector<YString> out;
  CKTgetMessages(c, &out);
  return out;
}

TEST(CktErrorList, TextsAreFormattedAndListedOnceIgnoringCase) {
  TestCircuit c;
  EXPECT_FALSE(CKThasErrors(c));
  CKTwriteError(c, "Instance '%s' has %d terminals", "R1", 3);
  // Differs from the first error only in letter case after formatting, so it is dropped and the
  // first spelling stays.
  CKTwriteError(c, "INSTANCE 'r1' HAS 3 TERMINALS");
  // Goes into the same list as the kernel's own errors, in order of arrival.
  devif_Error(c, "%s %s %s %s %s", "a", "b", "c", "d", "e");
  EXPECT_TRUE(CKThasErrors(c));
  EXPECT_EQ(errorsOf(c), (std::vector<YString>{"Instance 'R1' has 3 terminals", "a b c d e"}));

  CKTwriteWarning(c, "Node %s floats", "Out");
  devif_Warning(c, "node OUT floats");
  CKTwriteWarning(c, "second");
  EXPECT_EQ(warningsOf(c), (std::vector<YString>{"Node Out floats", "second"})) << "first form kept";

  devif_Message(c, "note %d", 1);
  devif_Message(c, "NOTE 1");
  EXPECT_EQ(messagesOf(c), std::vector<YString>{"note 1"});
}

TEST(CktErrorList, ReadersAppendAndClearingKeepsWarnings) {
  TestCircuit c;
  CKTwriteError(c, "e1");
  CKTwriteWarning(c, "w1");
  // The existing entry shows that the reader adds to the end and does not clear the vector first.
  std::vector<YString> out{"already there"};
  EXPECT_TRUE(CKTgetErrors(c, &out));
  EXPECT_EQ(out, (std::vector<YString>{"already there", "e1"}));
  EXPECT_TRUE(CKTclearErrors(c));
  EXPECT_FALSE(CKThasErrors(c));
  EXPECT_EQ(warningsOf(c), std::vector<YString>{"w1"});
}

TEST(CktErrorList, NoWarningsDropsWarningsAndMessagesButNotErrors) {
  TestCircuit c;
  // The switch acts when a text is written: warnings and messages never enter their lists, but
  // errors still do.
  c->optionValues->nowarnings = 1;
  CKTwriteWarning(c, "w");
  devif_Warning(c, "w2");
  devif_Message(c, "m");
  CKTwriteError(c, "e");
  EXPECT_TRUE(warningsOf(c).empty());
  EXPECT_TRUE(messagesOf(c).empty());
  EXPECT_EQ(errorsOf(c), std::vector<YString>{"e"});
}

TEST(CktErrorList, InternalErrorHasTheModulePrefixAndIsCut) {
  TestCircuit c;
  CKTinternalError(c, "Ckt\\CKTeval", 854, "bad node %d", 7);
  // Longer than the limit, so the text is cut: the result has 1999 characters, prefix included,
  // and what is lost is the end of the text.
  const std::string longText(3000, 'x');
  CKTinternalError(c, "M", 1, "%s", longText.c_str());
  const std::vector<YString> errors = errorsOf(c);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].str(), "Internal, module Ckt\\CKTeval line 854:bad node 7");
  EXPECT_EQ(errors[1].length(), 1999u);
  // Searching backwards from position 0 can only match at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(errors[1].str().rfind("Internal, module M line 1:xxx", 0), 0u);
}

TEST(CktErrorList, LoadPartitionsMayReportAtOnce) {
  TestCircuit c;
  std::vector<std::thread> threads;
  // Thread and loop numbers make each error text different, so none may be dropped as a repeat.
  // The shared note is the opposite case: 800 writes must leave one entry.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&c, t] {
      for (int i = 0; i < 200; ++i) {
        CKTinternalError(c, "load", t, "item %d", i);
        CKTwriteError(c, "thread %d error %d", t, i);
        devif_Message(c, "shared note");
      }
    });
  for (std::thread& t : threads)
    t.join();
  // 4 threads x 200 rounds x 2 errors = 1600 entries; a smaller number would mean that a write was
  // lost.
  EXPECT_EQ(errorsOf(c).size(), 4u * 200u * 2u);
  EXPECT_EQ(messagesOf(c).size(), 1u);
}

TEST(CktErrorList, ErrorForTheCurrentCircuit) {
  // No circuit exists yet on this thread, so the text goes nowhere, and the call must not throw as
  // currentCircuit does.
  devif_ErrorCurrent("no circuit: %s", "nothing happens");
  TestCircuit c;
  devif_ErrorCurrent("for %s", "current");
  EXPECT_EQ(errorsOf(c), std::vector<YString>{"for current"});
}

TEST(CktErrorList, HandlerMessageIsPrintedAtOnce) {
  // Declared before the scope object, so it is destroyed after it and is still alive for as long
  // as it is installed as the handler.
  StringMessageHandler captured;
  ScopedDefaultMessageHandler scope(&captured);
  devif_Message("value %d of %s\n", 5, "x");
  EXPECT_EQ(captured.text(), "value 5 of x\n");
}

// Runs in a fresh folder: the debug log is written to the current folder.
class DebugLog : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    // The process id and the test name keep runs that happen at the same time out of each other's
    // folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("ckt-debuglog-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    // Go back before removing the folder, or the process would be left in a current folder that no
    // longer exists.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  // A file that cannot be opened gives an empty string, the same as an empty file.
  static std::string fileText(const char* name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path previous_, folder_;
};

TEST_F(DebugLog, OpenedOnceAnnouncedAndTruncatedPerCircuit) {
  StringMessageHandler captured;
  ScopedDefaultMessageHandler scope(&captured);
  {
    TestCircuit c;
    devif_DebugLog(c, "first %d\n", 1);
    devif_DebugLog(c, "second %s\n", "line");
    // Without a circuit there is no log to write to, so this text must not show up in the file.
    devif_DebugLog(nullptr, "ignored\n");
  }
  EXPECT_EQ(captured.text(), "***** Debug log file opened *****\n");
  // Read after the circuit is gone, so the log's buffered text has reached the file.
  EXPECT_EQ(fileText("debug_log.log"), "first 1\nsecond line\n");
  {
    TestCircuit c;
    // The second circuit opens the log anew and truncates it, so the two lines of the first are
    // gone.
    devif_DebugLog(c, "new circuit\n");
  }
  EXPECT_EQ(fileText("debug_log.log"), "new circuit\n");
}

TEST_F(DebugLog, AFailedOpenIsTriedOnlyOnce) {
  // A folder with the log's name makes the open fail without any change to permissions.
  std::filesystem::create_directory("debug_log.log"); // cannot be opened as a file
  StringMessageHandler captured;
  ScopedDefaultMessageHandler scope(&captured);
  TestCircuit c;
  devif_DebugLog(c, "lost\n");
  EXPECT_TRUE(CKTgetErrorList(c)->debugLogFailed);
  // With the folder gone an open could now succeed. That no file appears proves that the failure
  // is remembered and the open is not repeated.
  std::filesystem::remove("debug_log.log");
  devif_DebugLog(c, "still lost\n");
  EXPECT_FALSE(std::filesystem::exists("debug_log.log"));
  // The opening is announced only when it succeeds.
  EXPECT_EQ(captured.text(), "");
}

} // namespace
