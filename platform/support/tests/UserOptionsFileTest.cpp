// User options set from the settings file and the option exchange: values
// checked against the option's type, unknown names warned of, bad values
// refused with the option's name and the line, exact blocks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/support/RequestOptions.h"
#include "platform/support/UserOptions.h"
#include "platform/support/UserOptionsFile.h"

namespace user_options_file_test {

// Constructing these objects is what makes the options known; the tests then reach them by name
// only. The values are process-wide, so each test puts back the defaults it changed: a count of 3
// or a size of 8 left altered would fail the next one.
const MakeOption kFlag("TestFileFlag", UserOptionType::Bool, "false", 0, false);
const MakeOption kCount("TestFileCount", UserOptionType::Int, "3", 0, false);
const MakeOption kPeriod("TestFilePeriod", UserOptionType::Real, "0.5", 0, false);
const MakeOption kText("TestFileText", UserOptionType::String, "abc", 0, false);
// The last argument is the least value allowed, and it is allowed itself: 0 is accepted and -1m is
// refused.
const MakeOption kSize("TestFileSize", UserOptionType::Real, "8", 0, false, 0.0);

TEST(UserOptionsFile, ValuesAreCheckedAgainstTheOptionsType) {
  struct Case {
    UserOptionType type;
    const char* value;
    bool fits;
  };
  // A whole number may carry a scale suffix, as "2k" does, but no fraction and no second word.
  // "3e9" is whole yet above 2147483647, the largest 32-bit value, and "1e400" is beyond the range
  // of a double. An empty text is no Bool value.
  const Case cases[] = {
      {UserOptionType::Bool, "TRUE", true},  {UserOptionType::Bool, "off", true},  {UserOptionType::Bool, "0", true},
      {UserOptionType::Bool, "maybe", false}, {UserOptionType::Bool, "", false},    {UserOptionType::Int, "12", true},
      {UserOptionType::Int, "2k", true},      {UserOptionType::Int, "1.5", false},  {UserOptionType::Int, "3e9", false},
      {UserOptionType::Int, "soon", false},   {UserOptionType::Int, "5 6", false},  {UserOptionType::Real, "1e-3", true},
      {UserOptionType::Real, "10ms", true},   {UserOptionType::Real, "1e400", false}, {UserOptionType::Real, "x", false},
      {UserOptionType::String, "any text", true},
  };
  // The check returns its complaint as text, so an empty result means that the value fits.
  for (const Case& c : cases)
    EXPECT_EQ(sp_CheckUserOptionValue(c.type, c.value).isEmpty(), c.fits) << c.value;
}

TEST(UserOptionsFile, TheFilesSettingsAreMadeAndItsFaultsNamed) {
  const std::string folder = ::testing::TempDir() + "user-options-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const YString path = sp_UserOptionsFilePath(YString(folder));
  EXPECT_EQ(path.str(), folder + "/options");
  StringMessageHandler messages;
  // Having no settings file is a normal state: the read succeeds and says nothing.
  EXPECT_TRUE(sp_ReadUserOptionsFile(path, messages)) << "a missing file sets nothing";
  EXPECT_EQ(messages.text(), "");

  std::ofstream(path.str()) << "# settings\n\n  testfileflag = yes \nTestFileText=two words\nNoSuchOne=1\n"
                               "TestFileCount=many\nno equals sign\nTestFilePeriod=0.25\n";
  // A false result does not mean that nothing was set. The faulty lines are skipped and the rest
  // take effect, so TestFilePeriod becomes 0.25 while TestFileCount keeps its default of 3.
  EXPECT_FALSE(sp_ReadUserOptionsFile(path, messages));
  const std::string text = messages.text();
  EXPECT_NE(text.find("line 5: unknown option 'NoSuchOne' ignored"), std::string::npos) << text;
  EXPECT_NE(text.find("line 6: bad value 'many' for option 'TestFileCount'"), std::string::npos) << text;
  EXPECT_NE(text.find("line 7: 'name=value' expected, found 'no equals sign'"), std::string::npos) << text;
  EXPECT_TRUE(sp_GetBoolOption("TestFileFlag"));
  EXPECT_EQ(sp_GetStringOption("TestFileText").str(), "two words");
  EXPECT_EQ(sp_GetIntOption("TestFileCount"), 3);
  EXPECT_EQ(sp_GetStringOption("TestFilePeriod").str(), "0.25");

  // A folder in the file's place is refused, not read.
  std::filesystem::remove(path.str());
  std::filesystem::create_directory(path.str());
  messages.clear();
  EXPECT_FALSE(sp_ReadUserOptionsFile(path, messages));
  EXPECT_NE(messages.text().find("Cannot read the user options file '" + path.str() + "'"), std::string::npos);
  // An empty value puts an option back to its default. TestFileCount is not in the list because
  // its only line was refused.
  for (const char* name : {"TestFileFlag", "TestFileText", "TestFilePeriod"})
    sp_SetUserOption(name, "");
  std::filesystem::remove_all(folder);
}

// Each file's messages name the file and line; its settings as made.
TEST(UserOptionsFile, LinesOfAFileAndTheirMessages) {
  const std::string folder = ::testing::TempDir() + "user-options-lines-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const YString path = sp_UserOptionsFilePath(YString(folder));
  // Messages follow one another without a separator, so a case with two of them expects this
  // prefix twice.
  const std::string at = "User options file '" + path.str() + "' ";
  const struct {
    const char* name;
    std::string text;
    bool ok;
    std::string messages;
    const char* count;
    const char* size;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBFTestFileCount=5\n", true, "", "5", "8"},
      {"set twice", "TestFileCount=5\n\ntestfilecount = 6\nTESTFILECOUNT=7\n", true,
       at + "line 3: option 'testfilecount' set again (before on line 1): this value replaces that one" + at +
           "line 4: option 'TESTFILECOUNT' set again (before on line 3): this value replaces that one",
       "7", "8"},
      {"refused repeat", "TestFileCount=5\nTestFileCount=many\n", false,
       at + "line 2: bad value 'many' for option 'TestFileCount': a whole number within 32 bits expected", "5",
       "8"},
      {"binary", std::string("TestFileCount=\x01\n\x7f" "ELF\0\0\x02\n", 14 + 2 + 8), false,
       at + "line 1: control character \\x01 in 'TestFileCount=\\x01'" + at +
           "line 2: control character \\x7F in '\\x7FELF\\x00\\x00\\x02'",
       "3", "8"},
      {"unknown name with a control byte", "No\x1bSuch=1\n", false,
       at + "line 1: control character \\x1B in 'No\\x1BSuch=1'", "3", "8"},
      {"below the least value", "TestFileSize=-1m\nTestFileSize=0\n", false,
       at + "line 1: bad value '-1m' for option 'TestFileSize': a number not below 0 expected", "3", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Binary mode writes the bytes exactly as the case gives them.
    std::ofstream(path.str(), std::ios::binary) << c.text;
    StringMessageHandler messages;
    EXPECT_EQ(sp_ReadUserOptionsFile(path, messages), c.ok);
    EXPECT_EQ(messages.text(), c.messages);
    EXPECT_EQ(sp_GetStringOption("TestFileCount").str(), c.count);
    EXPECT_EQ(sp_GetStringOption("TestFileSize").str(), c.size);
    // Each case expects the defaults for what its text does not set, so both options are put back
    // before the next one.
    sp_SetUserOption("TestFileCount", "");
    sp_SetUserOption("TestFileSize", "");
  }
  std::filesystem::remove_all(folder);
}

TEST(UserOptionsFile, TheExchangeBlockIsExactAndACutBlockMakesNoSetting) {
  RequestOptions request;
  // One good value and one that is no Bool, so that a single block shows both outcomes.
  request.settings = {{YString("TestFileCount"), YString("7")}, {YString("TestFileFlag"), YString("perhaps")}};
  BlockWriter writer;
  request.writeBlock(writer);
  // The size is announced separately from the writing, so the two have to agree to the byte.
  EXPECT_EQ(static_cast<int>(writer.bytes().size()), request.getBlockBytes());

  // One missing byte at the end has to spoil the whole block. TestFileCount staying at 3 shows
  // that no setting is made before the block has been read completely.
  std::vector<unsigned char> cut(writer.bytes().begin(), writer.bytes().end() - 1);
  BlockReader cutReader(cut.data(), cut.size());
  RequestOptions served;
  EXPECT_FALSE(served.readBlock(cutReader, nullptr));
  EXPECT_EQ(sp_GetIntOption("TestFileCount"), 3);

  BlockReader reader(writer.bytes().data(), writer.bytes().size());
  // Reading a whole block also makes its settings. The bad value does not fail the read; it lands
  // in the refused list, while the list of settings ends up empty.
  ASSERT_TRUE(served.readBlock(reader, nullptr));
  EXPECT_EQ(sp_GetIntOption("TestFileCount"), 7);
  ASSERT_EQ(served.refused.size(), 1u);
  EXPECT_NE(served.refused[0].str().find("'perhaps' for option 'TestFileFlag'"), std::string::npos);
  EXPECT_TRUE(served.settings.empty());
  BlockWriter answer;
  // The answer now carries the refusal instead of settings, and its announced size has to be exact
  // as well.
  served.writeBlock(answer);
  EXPECT_EQ(static_cast<int>(answer.bytes().size()), served.getBlockBytes());
  // Only the count needs putting back, as the flag's value was refused.
  sp_SetUserOption("TestFileCount", "");
}

} // namespace user_options_file_test
