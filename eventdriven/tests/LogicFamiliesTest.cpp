// The built-in family tables in merges and checks, and the command that
// replaces them from a compatibility file with its failures.
#include <gtest/gtest.h>

#include <fstream>

#include "eventdriven/LogicFamilies.h"

namespace {

std::string writeFile(const char* name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

std::string run(const std::string& line) {
  std::string text;
  runLogicCompatibilityCommand(line.c_str(), &text);
  return text;
}

} // namespace

TEST(LogicFamilies, BuiltinMergesAndChecks) {
  std::string held = "TTL";
  int status = COMPAT_NONE;
  resolveInputFamilies(held, "HC", status);
  EXPECT_EQ(held, "HC");
  resolveInputFamilies(held, "TTL", status);
  EXPECT_EQ(held, "HC");
  EXPECT_EQ(status, COMPAT_NONE);
  held = "HC_FAST";
  resolveOutputFamilies(held, "4000-10", status);
  EXPECT_EQ(status, COMPAT_BAD_OUTPUTS);
  status = COMPAT_NONE;
  checkInputOutputFamilies("HC_X", "TTL", status);
  EXPECT_EQ(status, COMPAT_POOR_IN_OUT);
  checkInputOutputFamilies("NOSUCH", "TTL", status);
  EXPECT_EQ(status, COMPAT_BAD_IN_OUT);
  const auto set = logicFamilies();
  EXPECT_EQ(set->index("HC_X"), set->index("hc_y"));
  EXPECT_EQ(set->names.back(), "UNIV");
}

TEST(LogicFamilies, CommandFailures) {
  const std::string before = logicFamilies()->names.front();
  EXPECT_EQ(run("ReadLogicCompatibility"), "No file name specified");
  EXPECT_EQ(run("ReadSomethingElse x"), "Unknown Command");
  EXPECT_EQ(run("ReadLogicCompatibility \"" + testing::TempDir() + "no such file\""),
            "Cannot open '" + testing::TempDir() + "no such file'");
  EXPECT_EQ(run("ReadLogicCompatibility " + writeFile("univ.txt", "A univ\n")),
            "Command failed - Cannot redefine 'UNIV' family");
  EXPECT_EQ(run("ReadLogicCompatibility " + writeFile("short.txt", "A B C\nOK OK OK\nOK OK OK\n")),
            "Command failed - Insufficient number of lines found in logic compatibility file");
  EXPECT_EQ(run("ReadLogicCompatibility " + writeFile("warn.txt", "A B\nOK OK\nOK OK\nOK Warn\nOK OK\n")),
            "Command failed - Invalid entry in Input/Input compatibility table");
  EXPECT_EQ(run("ReadLogicCompatibility " + writeFile("empty.txt", "\n\n")), "Command failed - ");
  EXPECT_EQ(logicFamilies()->names.front(), before) << "a failed command keeps the set in force";
}

TEST(LogicFamilies, LoadedFileReplacesTheSet) {
  const auto builtin = logicFamilies();
  const std::string path = writeFile("ab.txt", "A B\n\nOK Warn\nErr OK\nOK Col\nRow OK\nOK Err\nErr OK\n");
  ASSERT_EQ(run("ReadLogicCompatibility " + path), "");
  const auto set = logicFamilies();
  EXPECT_EQ(set->names, (std::vector<std::string>{"A", "B", "UNIV"}));
  std::string held = "A";
  int status = COMPAT_NONE;
  resolveInputFamilies(held, "B", status);
  EXPECT_EQ(held, "B");
  resolveInputFamilies(held, "UNIV", status);
  EXPECT_EQ(held, "B") << "UNIV arriving: the held family stays";
  held = "UNIV";
  resolveOutputFamilies(held, "A", status);
  EXPECT_EQ(held, "A") << "UNIV held: the other family wins";
  resolveOutputFamilies(held, "C", status);
  EXPECT_EQ(status, COMPAT_BAD_OUTPUTS) << "an unlisted family meets Err";
  // The built-in set back, written out as a file of its 14 families.
  std::string text;
  for (std::size_t i = 0; i + 1 < builtin->names.size(); ++i)
    text += builtin->names[i] + " ";
  text += "\n";
  const char* const io[] = {"OK", "Warn", "Err"};
  const char* const merge[] = {"OK", "Row", "Col", "Err"};
  for (int t = 0; t < 3; ++t)
    for (std::size_t r = 0; r + 1 < builtin->names.size(); ++r) {
      for (std::size_t c = 0; c + 1 < builtin->names.size(); ++c) {
        const std::vector<int>& table = t == 0 ? builtin->io : t == 1 ? builtin->ii : builtin->oo;
        const int v = builtin->at(table, r, c);
        text += std::string(t == 0 ? io[v] : merge[v]) + " ";
      }
      text += "\n";
    }
  ASSERT_EQ(run("ReadLogicCompatibility " + writeFile("builtin.txt", text)), "");
  const auto restored = logicFamilies();
  EXPECT_EQ(restored->names, builtin->names);
  // The one cell that may differ is UNIV against UNIV, which no merge consults.
  const std::size_t univ = builtin->names.size() - 1, cell = univ * (builtin->names.size() + 1) + univ;
  for (const auto table : {&LogicFamilySet::io, &LogicFamilySet::ii, &LogicFamilySet::oo}) {
    std::vector<int> a = (*restored).*table, b = (*builtin).*table;
    a[cell] = b[cell] = 0;
    EXPECT_EQ(a, b);
  }
}
