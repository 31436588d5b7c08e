// The message file of message mode 3: deleted at start, created by the first
// message, form feeds removed; lost without a name or a usable folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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

TEST(DefaultMessageHandler, OneHandlerForTheProcess) {
  EXPECT_EQ(getDefaultMessageHandler().get(), getDefaultMessageHandler().get());
}

} // namespace

}  // namespace message_destination_test
