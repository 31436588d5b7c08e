// The built-in family tables in merges and checks, and the command that
// replaces them from a compatibility file with its failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "eventdriven/LogicFamilies.h"

namespace {

std::string writeFile(const char* name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  // The stream is a temporary that dies at the end of this statement, which flushes and closes the
  // file, so the command run next reads the whole text. A file of the same name from an earlier
  // call is overwritten.
  std::ofstream(path) << text;
  return path;
}

// Only the text tells the outcome: the command's own result is dropped, and the tests take an
// empty text for success.
std::string run(const std::string& line) {
  std::string text;
  runLogicCompatibilityCommand(line.c_str(), &text);
  return text;
}

} // namespace

TEST(LogicFamilies, BuiltinMergesAndChecks) {
  std::string held = "TTL";
  int status = COMPAT_NONE;
  // `held` is both operand and result. TTL meeting HC turns into HC, and TTL arriving at HC then
  // leaves it, so the merge gives HC in either order.
  resolveInputFamilies(held, "HC", status);
  EXPECT_EQ(held, "HC");
  resolveInputFamilies(held, "TTL", status);
  EXPECT_EQ(held, "HC");
  EXPECT_EQ(status, COMPAT_NONE);
  held = "HC_FAST";
  resolveOutputFamilies(held, "4000-10", status);
  EXPECT_EQ(status, COMPAT_BAD_OUTPUTS);
  // Cleared so that the verdict on the outputs cannot pass for the result of the next check.
  status = COMPAT_NONE;
  checkInputOutputFamilies("HC_X", "TTL", status);
  EXPECT_EQ(status, COMPAT_POOR_IN_OUT);
  // `status` still holds COMPAT_POOR_IN_OUT here, so this also shows a bad pair replacing a poor
  // one.
  checkInputOutputFamilies("NOSUCH", "TTL", status);
  EXPECT_EQ(status, COMPAT_BAD_IN_OUT);
  const auto set = logicFamilies();
  // The two names differ in case and in what follows the underscore, yet they find one and the
  // same entry.
  EXPECT_EQ(set->index("HC_X"), set->index("hc_y"));
  EXPECT_EQ(set->names.back(), "UNIV");
}

TEST(LogicFamilies, CommandFailures) {
  // The first family name stands for the whole set; it is compared again after all the failing
  // commands.
  const std::string before = logicFamilies()->names.front();
  EXPECT_EQ(run("ReadLogicCompatibility"), "No file name specified");
  EXPECT_EQ(run("ReadSomethingElse x"), "Unknown Command");
  // The quotes keep a file name with blanks together as one argument.
  EXPECT_EQ(run("ReadLogicCompatibility \"" + testing::TempDir() + "no such file\""),
            "Cannot open '" + testing::TempDir() + "no such file': No such file or directory");
  // The reserved name is recognised in lower case too, while the message spells it in capitals.
  const std::string univ = writeFile("univ.txt", "A univ\n");
  EXPECT_EQ(run("ReadLogicCompatibility " + univ),
            "Command failed - Cannot redefine 'UNIV' family (file '" + univ + "')");
  // Three names call for three rows in each table, so two rows run out within the first one.
  const std::string few = writeFile("short.txt", "A B C\nOK OK OK\nOK OK OK\n");
  EXPECT_EQ(run("ReadLogicCompatibility " + few),
            "Command failed - Insufficient number of lines found in logic compatibility file (file '" + few + "')");
  // With two names, rows 1 and 2 fill the input/output table, where Warn is allowed. Row 3 opens
  // the input/input table, which takes OK, Row, Col and Err. The third table's rows are absent as
  // well, but the bad entry is met first.
  const std::string warn = writeFile("warn.txt", "A B\nOK OK\nOK OK\nOK Warn\nOK OK\n");
  EXPECT_EQ(run("ReadLogicCompatibility " + warn),
            "Command failed - Invalid entry in Input/Input compatibility table (file '" + warn + "')");
  const std::string empty = writeFile("empty.txt", "\n\n");
  EXPECT_EQ(run("ReadLogicCompatibility " + empty),
            "Command failed - No family names found in logic compatibility file (file '" + empty + "')");
  EXPECT_EQ(logicFamilies()->names.front(), before) << "a failed command keeps the set in force";
}

// Only regular files are read: a folder, and a pipe that would block the
// command for ever, are refused by name.
TEST(LogicFamilies, CommandRefusesFoldersAndPipes) {
  const std::string folder = testing::TempDir() + "families-folder";
  ::mkdir(folder.c_str(), 0700);
  EXPECT_EQ(run("ReadLogicCompatibility " + folder), "Cannot open '" + folder + "': it is a folder");
  const std::string pipe = testing::TempDir() + "families-pipe";
  ::unlink(pipe.c_str());
  // Nothing opens the other end, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(run("ReadLogicCompatibility " + pipe), "Cannot open '" + pipe + "': it is not a regular file");
  ::unlink(pipe.c_str());
}

// A short file naming many families is refused for its missing rows before
// any table of that size is made (three tables of 30,002 squared verdicts
// would need 10 GB).
TEST(LogicFamilies, ManyNamesWithoutRowsAllocateNothingLarge) {
  std::string text;
  for (int i = 0; i < 30000; ++i)
    text += "F" + std::to_string(i) + " ";
  // The first row has 2 entries where 30000 are due, so the refusal is about the row's width and
  // not about the number of lines.
  text += "\nOK OK\n";
  const std::string path = writeFile("many.txt", text);
  EXPECT_EQ(run("ReadLogicCompatibility " + path),
            "Command failed - Wrong number row entries in Input/Output compatibility table (file '" + path + "')");
}

TEST(LogicFamilies, LoadedFileReplacesTheSet) {
  const auto builtin = logicFamilies();
  // After the names come two rows for each table: input/output, input/input, output/output. In the
  // second, A against B is Col and B against A is Row, so B wins whichever of them is the row.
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
  // The loop stops before the last name, UNIV: a file that lists it is refused, and loading adds
  // it by itself.
  for (std::size_t i = 0; i + 1 < builtin->names.size(); ++i)
    text += builtin->names[i] + " ";
  text += "\n";
  // The words are indexed by the stored verdicts, so their order must follow the numeric values: 0
  // to 2 here, 0 to 3 for the merges.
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
  // The set is shared by the whole process, so without this step later tests would run with
  // families A and B.
  ASSERT_EQ(run("ReadLogicCompatibility " + writeFile("builtin.txt", text)), "");
  const auto restored = logicFamilies();
  EXPECT_EQ(restored->names, builtin->names);
  // The one cell that may differ is UNIV against UNIV, which no merge consults.
  const std::size_t univ = builtin->names.size() - 1, cell = univ * (builtin->names.size() + 1) + univ;
  // A table row holds one verdict more than there are names. With 15 names, UNIV is index 14 and
  // the cell is 14 * 16 + 14 = 238; zeroing it in both copies takes it out of the comparison.
  for (const auto table : {&LogicFamilySet::io, &LogicFamilySet::ii, &LogicFamilySet::oo}) {
    std::vector<int> a = (*restored).*table, b = (*builtin).*table;
    a[cell] = b[cell] = 0;
    EXPECT_EQ(a, b);
  }
}
