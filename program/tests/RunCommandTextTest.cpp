// The command line to "Run" command rule: blanked switch slots skipped,
// arguments with blanks or tabs quoted, quotes inside copied unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/RunCommandText.h"
#include "platform/support/ArgSwitch.h"

namespace {

// Takes the arguments by value because the switch readers write into these strings; the copies
// give them writable buffers and leave the caller's table unchanged.
YString commandOf(std::vector<std::string> arguments, bool inStatusWindow = false) {
  std::vector<char*> argv;
  for (std::string& a : arguments)
    argv.push_back(a.data());
  // The closing null mirrors the argv of main and is not counted, so argc below comes from
  // arguments rather than from argv.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());
  // The program's own switches are read, and so blanked, first.
  const ArgSwitch display(argc, argv.data(), "display", 1);
  // The last number is how many values follow the switch: "/display :0 a.net /k" loses both
  // "/display" and ":0" but only "/k" itself, leaving a.net.
  const ArgSwitch pause(argc, argv.data(), "k", 0);
  return buildRunCommand(argc, argv.data(), inStatusWindow);
}

TEST(RunCommandText, ArgumentsBecomeOneRunCommand) {
  struct Case {
    std::vector<std::string> arguments;
    const char* command;
  };
  // A leading slash alone removes nothing: "/list" and "/tmp/abs.net" are not read by commandOf,
  // so they pass through.
  const Case cases[] = {
      {{"sim", "a.net"}, "Run /_console a.net"},
      {{"sim", "/list", "a.lst", "a.net", "out.raw"}, "Run /_console /list a.lst a.net out.raw"},
      {{"sim", "my file.net"}, "Run /_console \"my file.net\""},
      {{"sim", "tab\there.net"}, "Run /_console \"tab\there.net\""},
      {{"sim", "say\"hi\".net"}, "Run /_console say\"hi\".net"},
      {{"sim", "/display", ":0", "a.net", "/k"}, "Run /_console a.net"},
      {{"sim", "/k"}, "Run /_console"},
      {{"sim", "/tmp/abs.net"}, "Run /_console /tmp/abs.net"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(commandOf(c.arguments).str(), c.command);
  }
  EXPECT_EQ(commandOf({"sim", "a.net"}, true).str(), "Run /force a.net");
}

TEST(RunCommandText, AnArgumentWithALineBreakIsFound) {
  std::string plain = "a.net", broken = "a.net\nCheckDevices", returned = "b\r";
  char* none[] = {plain.data(), plain.data(), nullptr};
  char* some[] = {plain.data(), plain.data(), broken.data(), returned.data(), nullptr};
  EXPECT_EQ(argumentWithLineBreak(2, none), nullptr);
  // EXPECT_EQ compares char pointers by address, so the result must be the argv entry itself, and
  // the first of the two broken ones.
  EXPECT_EQ(argumentWithLineBreak(4, some), broken.data());
}

} // namespace
