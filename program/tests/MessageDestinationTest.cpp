// The message file of message mode 3: deleted at start, created by the first
// message, form feeds removed; lost without a name or a usable folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <QtGlobal>

#include "program/QtMessages.h"
#include "program/SimMessageHandler.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace message_destination_test {

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class MessageFile : public ::testing::Test {
protected:
  void TearDown() override {
    closeMessagesFile();
    setMessageDestination(4, YString());
    std::remove(path.c_str());
  }
  const std::string path = ::testing::TempDir() + "sim-messages-" + std::to_string(getpid()) + ".txt";
};

TEST_F(MessageFile, AnEarlierFileIsDeletedAtOnceMessagesLoseATrailingFormFeedErrorsEndTheirLine) {
  std::ofstream(path) << "from an earlier process";
  setMessageDestination(3, YString(path));
  EXPECT_FALSE(exists(path));
  getDefaultMessageHandler()->printf("Done\f");
  getDefaultMessageHandler()->error("%s", "");
  writeMessage(YString("a\fb\n"));
  getDefaultMessageHandler()->error("Cannot open '%s'", "x");
  getDefaultMessageHandler()->warning("w\n");
  closeMessagesFile();
  const char* expected = "Donea\fb\nCannot open 'x'\nw\n";
  EXPECT_EQ(fileText(path), expected);
  // Once closed at exit, a late message does not empty the file.
  writeMessage(YString("late"));
  EXPECT_EQ(fileText(path), expected);
}

TEST_F(MessageFile, NoMessageNoFile) {
  std::ofstream(path) << "old";
  setMessageDestination(3, YString(path));
  closeMessagesFile();
  EXPECT_FALSE(exists(path));
}

TEST_F(MessageFile, WithoutANameOrAFolderMessagesAreLost) {
  setMessageDestination(3, YString());
  writeMessage(YString("lost"));
  const std::string unreachable = ::testing::TempDir() + "no-such-folder-" + std::to_string(getpid()) + "/m.txt";
  setMessageDestination(3, YString(unreachable));
  writeMessage(YString("lost"));
  writeMessage(YString("lost too"));
  EXPECT_FALSE(exists(unreachable));
  EXPECT_EQ(messageMode(), 3);
}

// Each message mode's destination: standard output and the message file get
// the text without a trailing form feed; without a front-end channel, and in
// modes that name no destination, the text is dropped.
TEST_F(MessageFile, EachModeWritesToItsDestination) {
  struct Case {
    int mode;
    const char* text;
    const char* standardOutput;
    const char* messageFile; // null: no file is made
  };
  const Case cases[] = {
      {1, "Done\f", "Done", nullptr},   {4, "Done\f", "Done", nullptr}, {1, "\f\f", "\f", nullptr},
      {4, "", "", nullptr},             {3, "Done\f", "", "Done"},      {3, "\fa", "", "\fa"},
      {2, "Done\f", "", nullptr},       {5, "Done", "", nullptr},        {-1, "Done", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " '" + c.text + "'");
    setMessageDestination(c.mode, YString(path));
    ::testing::internal::CaptureStdout();
    writeMessage(YString(c.text));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.standardOutput);
    closeMessagesFile();
    EXPECT_EQ(exists(path), c.messageFile != nullptr);
    if (c.messageFile) {
      EXPECT_EQ(fileText(path), c.messageFile);
    }
    std::remove(path.c_str());
  }
}

// Qt's own diagnostics: everything but a fatal message is dropped; a fatal
// one is written to standard error and ends the process.
TEST(QtMessages, OnlyAFatalMessageIsWrittenAndItAborts) {
  const QtMessageHandler previous = qInstallMessageHandler(qtMessageHandler);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  qDebug("debug");
  qWarning("warning");
  qCritical("critical");
  qInfo("info");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_DEATH(qFatal("broken %d", 7), "^Fatal: broken 7\n");
  qInstallMessageHandler(previous);
}

TEST(DefaultMessageHandler, OneHandlerForTheProcess) {
  EXPECT_EQ(getDefaultMessageHandler().get(), getDefaultMessageHandler().get());
}

} // namespace

}  // namespace message_destination_test
