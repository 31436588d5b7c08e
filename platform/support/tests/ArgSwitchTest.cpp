// Switch and word readers: what a command sees of its arguments.
#include "platform/support/ArgSwitch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// A modifiable argument vector, as a command handler receives it.
struct Args {
  // argv points into the strings of storage, so storage must be complete before the pointers are
  // taken and must not be altered or relocated afterwards.
  explicit Args(std::vector<std::string> words) : storage(std::move(words)) {
    for (std::string& w : storage) argv.push_back(w.data());
  }
  int argc() const { return static_cast<int>(argv.size()); }
  std::vector<std::string> storage;
  std::vector<char*> argv;
};

// Copies the words into plain strings that gtest can compare and print. A negative count gives an
// empty list, because the loop does not run.
std::vector<std::string> words(const WordArray& w) {
  std::vector<std::string> out;
  for (int i = 0; i < w.count(); ++i) out.emplace_back(w[i].c_str());
  return out;
}
} // namespace

// The switches are read before the WordArray because reading blanks what they took. "/LIST",
// "out.lis" and "/nolist" disappear, the command name is not counted, and two words remain.
TEST(ArgSwitch, ReadsSwitchesAndLeavesTheOtherWords) {
  Args a({"Run", "/LIST", "out.lis", "net.cir", "/nolist", "/tmp/data.raw"});
  ArgSwitch list(a.argc(), a.argv.data(), "list", 1);
  ArgSwitch nolist(a.argc(), a.argv.data(), "nolist", 0);
  ArgSwitch check(a.argc(), a.argv.data(), "check", 0);
  WordArray rest(a.argc(), a.argv.data());
  EXPECT_TRUE(list.present());
  EXPECT_EQ(std::string(list[0].c_str()), "out.lis");
  EXPECT_EQ(std::string(list[1].c_str()), "");
  EXPECT_TRUE(nolist);
  EXPECT_FALSE(check);
  EXPECT_EQ(std::string(check[0].c_str()), "");
  // A path that starts with a slash but names no declared switch is a word.
  EXPECT_EQ(words(rest), (std::vector<std::string>{"net.cir", "/tmp/data.raw"}));
  // An index past the last word reads as empty text.
  EXPECT_EQ(std::string(rest[5].c_str()), "");
  // The blanking happens in the caller's own argument vector.
  EXPECT_EQ(std::string(a.argv[1]), "");
}

TEST(ArgSwitch, ASwitchWithoutItsValuesMakesTheWordsMisfit) {
  Args a({"Run", "net.cir", "/list"});
  ArgSwitch list(a.argc(), a.argv.data(), "list", 1);
  EXPECT_TRUE(list.present());
  EXPECT_EQ(std::string(list[0].c_str()), "");
  // A switch that lacks its value turns the word count negative, so a command checking for an
  // exact number of words rejects the call.
  EXPECT_LT(WordArray(a.argc(), a.argv.data()).count(), 0);

  Args b({"cmd", "/pair", "1", "2", "x"});
  ArgSwitch pair(b.argc(), b.argv.data(), "pair", 2);
  EXPECT_EQ(std::string(pair[1].c_str()), "2");
  EXPECT_EQ(words(WordArray(b.argc(), b.argv.data())), (std::vector<std::string>{"x"}));
}

TEST(ArgSwitch, CaseSensitiveMatchAndReadingWithoutBlanking) {
  Args a({"cmd", "/File", "f"});
  // Nothing matches here, so "/File" is still in place for the next reader.
  EXPECT_FALSE(ArgSwitch(a.argc(), a.argv.data(), "file", 1, true, true).present());
  ArgSwitch kept(a.argc(), a.argv.data(), "file", 1, false, false);
  EXPECT_EQ(std::string(kept[0].c_str()), "f");
  // Both "/File" and "f" are still counted, which shows that this read blanked nothing.
  EXPECT_EQ(WordArray(a.argc(), a.argv.data()).count(), 2);
}
