// Sources: titles, includes, library sections, embedded files, string lists
// and the implied compatibility lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reader/source/Source.h"
#include "reader/tests/support/NetlistFiles.h"
#include "reader/tests/support/RecordingEntry.h"
#include "devices/DeviceDatabase.h"
#include "platform/support/UserOptions.h"

namespace {

// A copy of the fields of a NetlistLine that the tests compare, in plain types. The file is stored
// without its folder, so expectations do not depend on where the test files are written.
struct ReadLine {
  std::string text;
  std::string file;
  int line;
  LineKind kind;
  std::string messages;
  bool listAsComment;
};

// Reads the source to its end, so a second call on the same source has nothing left to give. One
// NetlistLine is used for the whole loop, which is why its fields are copied out each time.
std::vector<ReadLine> allLines(Source& source) {
  std::vector<ReadLine> lines;
  NetlistLine line;
  while (source.nextLine(line))
    lines.push_back({line.text.str(), std::filesystem::path(line.fileName.str()).filename().string(), line.lineNumber,
                     line.kind, line.messages.str(), line.listAsComment});
  return lines;
}

std::vector<std::string> texts(const std::vector<ReadLine>& lines) {
  std::vector<std::string> out;
  for (const ReadLine& l : lines)
    out.push_back(l.text);
  return out;
}

// Reads without the compatibility lines unless a test asks for them.
class SourceTest : public ::testing::Test {
protected:
  // The options are set outside the fixture object and would carry over into later tests, so
  // TearDown resets them. It covers the HSpice option as well because a test below sets it.
  void SetUp() override { sp_SetUserOption("PSpiceCompatibility", "0"); }
  void TearDown() override {
    sp_SetUserOption("PSpiceCompatibility", "");
    sp_SetUserOption("HSpiceCompatibility", "");
  }
  // Hands out the addresses of fixture members, so a Source must not outlive the fixture. The
  // tests keep theirs as local variables.
  SourceServices services() { return SourceServices{&entry, &devices}; }
  // The lines of a netlist file read with its title line.
  std::vector<ReadLine> readTitled(const std::string& text) {
    // The first line of `text` is used up as the title, which is why the netlists passed in begin
    // with a line "t".
    const std::string path = files.write("n.cir", text);
    YString title;
    Source source(path, title, services());
    return allLines(source);
  }

  RecordingEntry entry;
  // Starts without devices; a test that depends on installed devices adds them itself.
  DeviceDatabaseImp devices;
  NetlistFiles files;
};

TEST_F(SourceTest, TitleLineIsNoNetlistLineOnlyForTheTitleSource) {
  const std::string path = files.write("n.cir", "My title\nR1 a b 1k\n");
  YString title;
  Source titled(path, title, services());
  // The title is already set when the constructor returns, before a line has been asked for.
  EXPECT_EQ(title, "My title");
  EXPECT_EQ(texts(allLines(titled)), (std::vector<std::string>{"R1 a b 1k"}));
  Source plain(path, services());
  EXPECT_EQ(texts(allLines(plain)), (std::vector<std::string>{"My title", "R1 a b 1k"}));
  EXPECT_TRUE(plain.isOpen());
  YString none;
  // A file that cannot be opened is not an exception: the source is made and isOpen() tells.
  Source missing(files.path("none.cir"), none, services());
  EXPECT_FALSE(missing.isOpen());
}

TEST_F(SourceTest, IncludesResolveBesideTheIncludingFileWithoutChangingFolder) {
  // inner.inc is named without a folder inside sub/middle.inc, so it is found only if the name is
  // resolved against sub and not against the folder of n.cir.
  files.write("sub/inner.inc", "R2 c d 2k\n");
  files.write("sub/middle.inc", ".inc inner.inc\nR3 e f 3k\n");
  const std::string path = files.write("n.cir", "t\n.include \"sub/middle.inc\"\nR1 a b 1k\n");
  const std::filesystem::path before = std::filesystem::current_path();
  YString title;
  Source source(path, title, services());
  // Compared right after construction: a changed working folder would alter the meaning of
  // relative paths in the whole process.
  EXPECT_EQ(std::filesystem::current_path(), before);
  const auto lines = allLines(source);
  // Two include lines and three resistors. Each include line is handed out itself, followed by the
  // content of its file and then the rest of the including file. The checks below index the list,
  // so a wrong size must end the test here.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, ".include \"sub/middle.inc\"");
  EXPECT_TRUE(lines[0].listAsComment);
  EXPECT_EQ(lines[1].text, ".inc inner.inc");
  EXPECT_EQ(lines[1].messages, "");
  EXPECT_EQ(lines[2].text, "R2 c d 2k");
  EXPECT_EQ(lines[2].file, "inner.inc");
  EXPECT_EQ(lines[2].line, 1);
  EXPECT_EQ(lines[3].text, "R3 e f 3k");
  EXPECT_EQ(lines[3].line, 2);
  EXPECT_EQ(lines[4].text, "R1 a b 1k");
  EXPECT_EQ(lines[4].line, 3);
}

TEST_F(SourceTest, IncludeErrorsAreReportedAndReadingGoesOn) {
  files.write("self.inc", "R9 x y 1\n.inc self.inc\n");
  // The file that includes itself is read once: its R9 comes out, its own .inc line carries the
  // error, and R1 of the main file follows.
  const auto lines = readTitled("t\n.inc nowhere.inc\n.inc self.inc\nR1 a b 1\n");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].messages, "*** ERROR *** Cannot open 'nowhere.inc' in .INC control");
  EXPECT_EQ(lines[2].text, "R9 x y 1");
  EXPECT_EQ(lines[3].messages, "*** ERROR *** Recursive use of .INCLUDE");
  EXPECT_EQ(lines[4].text, "R1 a b 1");
}

TEST_F(SourceTest, LibrarySectionsAreReadInPlaceWithTheirLineNumbers) {
  files.write("models.lib",
              "* models\n.lib fast\nR1 a b 1\n.lib slow\nR2 a b 2\n.endl\n.lib twice\nR3\n.endl\n"
              ".lib twice\nR4\n.endl\n.lib open\nR5\n");
  const auto lines =
      readTitled("t\n.lib 'models.lib' FAST\n.lib \"models.lib\" twice\n.lib models.lib open\n.lib models.lib\n.lib\n");
  // The messages name the file by its canonical path, which can differ from files.path() when the
  // folder is reached through a symbolic link.
  const std::string file = std::filesystem::canonical(files.path("models.lib")).string();
  // The first call gives four lines: itself, R1, the inner .lib and R2. The other four calls give
  // just themselves, so neither R3, R4 nor R5 is read.
  ASSERT_EQ(lines.size(), 8u);
  // A .lib with a file and a section is a section call. FAST finds the section `fast`, so case
  // does not matter, and the quotes may be single, double or left out.
  EXPECT_EQ(lines[0].kind, lkLibSection);
  EXPECT_TRUE(lines[0].listAsComment);
  // The scan of the file found the unterminated last section.
  EXPECT_EQ(lines[0].messages,
            "*** Warning *** .LIB entry 'open' in file '" + file + "' not terminated with .ENDL");
  // A .lib inside an unterminated section does not start one: the first
  // .endl ends the outer section.
  EXPECT_EQ(lines[1].text, "R1 a b 1");
  EXPECT_EQ(lines[1].line, 3);
  // A one-word .lib inside a section names a library file.
  EXPECT_EQ(lines[2].text, ".lib \"" + files.path("slow") + "\"") << "beside the file that names it";
  EXPECT_EQ(lines[2].kind, lkLib);
  EXPECT_EQ(lines[3].text, "R2 a b 2");
  EXPECT_EQ(lines[3].line, 5);
  EXPECT_EQ(lines[4].messages,
            "*** ERROR *** Section name 'twice' is duplicated in file '" + file + "'");
  // A section without .endl is not stored, so calling it fails as if it did not exist. The warning
  // from the scan is not repeated here, as the message is compared whole.
  EXPECT_EQ(lines[5].messages, "*** ERROR *** Cannot find section 'open' in file '" + file + "'");
  EXPECT_EQ(lines[6].kind, lkLib);
  // A call without a section is not read in place: the line stays, with the file name made a full
  // path in quotes.
  EXPECT_EQ(lines[6].text, ".lib \"" + files.path("models.lib") + "\"");
  EXPECT_EQ(lines[7].kind, lkLib) << "left to the deck, which reports the missing library";
}

TEST_F(SourceTest, LibrarySectionErrors) {
  // Section a calls itself. The inner line has two words, so it is a call and does not open a new
  // section; it gets the error, and R1 after it is still read.
  files.write("loop.lib", ".lib a\n.lib loop.lib a\nR1 x y 1\n.endl\n");
  const auto lines = readTitled("t\n.lib 'loop.lib' a\n.lib 'missing.lib' a\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].messages, "*** ERROR *** Recursive use of .LIB");
  EXPECT_EQ(lines[2].text, "R1 x y 1");
  // The .LIB error gives the full path that was tried, whereas the .INC error gives the name as
  // written.
  const std::string missing = files.path("missing.lib");
  EXPECT_EQ(lines[3].messages, "*** ERROR *** Cannot open '" + missing + "' in .LIB control");
}

TEST_F(SourceTest, MapLinesAtTopLevelMoveToTheFront) {
  const std::string path =
      files.write("n.cir", "t\nR1 a b 1\n.subckt s a\n.map inner\n.ends\n.map first\n.map second\n");
  YString title;
  // `.map first` stands after R1 in the file yet comes out before it, so the source must have
  // looked through the file before it hands out the first line. The moved lines keep their order,
  // and the one inside .subckt stays in place.
  Source source(path, title, services());
  EXPECT_EQ(texts(allLines(source)),
            (std::vector<std::string>{".map first", ".map second", "R1 a b 1", ".subckt s a", ".map inner", ".ends"}));
}

TEST_F(SourceTest, EmbeddedFileLinesAreStoredAsWritten) {
  files.write("x.inc", "R9 1 2 3\n");
  // Between .file and .endf nothing is interpreted: the .inc is not followed, the empty line is
  // kept and "+ 1 2" is not joined to the line before. The same .inc after .endf is followed and
  // brings R9.
  const std::string path = files.write("n.cir", "t\n.file data.txt\n.inc x.inc\n\n+ 1 2\n.endf\n.inc x.inc\n");
  YString title;
  Source source(path, title, services());
  EXPECT_EQ(texts(allLines(source)),
            (std::vector<std::string>{".file data.txt", ".inc x.inc", "", "+ 1 2", ".endf", ".inc x.inc", "R9 1 2 3"}));
}

TEST_F(SourceTest, StringListLinesAreImplicitAndNumbered) {
  files.write("x.inc", "R9 1 2 3\n");
  // Given as a full path, since a list of strings has no file beside which a relative name could
  // be looked up.
  const std::string include = ".inc " + files.path("x.inc");
  StringListSource kept({YString("  R1 a b 1"), YString(include), YString("C1 a 0 1p")}, true, services());
  const auto lines = allLines(kept);
  ASSERT_EQ(lines.size(), 4u);
  // The leading blanks of the string are gone from the text.
  EXPECT_EQ(lines[0].text, "R1 a b 1");
  EXPECT_EQ(lines[0].file, "*** IMPLICIT ***");
  EXPECT_EQ(lines[0].line, 1);
  EXPECT_EQ(lines[2].text, "R9 1 2 3");
  // The number is the place in the list: C1 is the third string, and the line included before it
  // does not shift the count.
  EXPECT_EQ(lines[3].line, 3);
  StringListSource dropped({YString("R1 a b 1")}, false, services());
  NetlistLine line;
  ASSERT_TRUE(dropped.nextLine(line));
  // With false as the second argument the line comes without its source text.
  EXPECT_EQ(line.sourceText, "");
  EXPECT_FALSE(dropped.nextLine(line));
  // At the end nextLine also empties the line, so the text of the last one is not left behind.
  EXPECT_EQ(line.text, "");
}

// The implied lines for levels given by user options and .options lines.
TEST_F(SourceTest, CompatibilityLevelsGenerateTheirImpliedLines) {
  // The two levels as user options, one optional netlist line, and the implied lines expected in
  // front of the netlist.
  struct Case {
    const char* pspice;
    const char* hspice;
    const char* netlist;
    std::vector<std::string> front;
  };
  // A setting in the netlist wins over the implied one: icres=1 removes just the icres line, and
  // .temp 27 removes TEMP=25 but not TNOM. A level in an .options line overrides the user option
  // in both directions, whatever its case.
  const Case cases[] = {
      {"1", "0", "",
       {".options allowdivzero=1", ".options initCondMode=2", ".options icres=0.002",
        ".options inhibitAttoISource=1"}},
      {"2", "0", "",
       // spiceMosChargeModel selects map rows instead of making a line.
       {".options pspicegmin", ".options allowdivzero=1", ".options initCondMode=2", ".options icres=0.002",
        ".options inhibitAttoISource=1"}},
      {"0", "1", "",
       {".options BJTgminMode=1", ".options TNOM=25", ".options TEMP=25", ".options mcHspice"}},
      {"1", "0", ".options icres=1\n",
       {".options allowdivzero=1", ".options initCondMode=2", ".options inhibitAttoISource=1"}},
      {"1", "0", ".options PSpiceCompatibility=0\n", {}},
      {"1", "0", ".options pspicecompat=1\n",
       {".options allowdivzero=1", ".options initCondMode=2", ".options icres=0.002",
        ".options inhibitAttoISource=1"}},
      {"0", "1", ".temp 27\n", {".options BJTgminMode=1", ".options TNOM=25", ".options mcHspice"}},
      {"0", "0", ".OPTIONS HSPICECOMPATIBILITY=1\n",
       {".options BJTgminMode=1", ".options TNOM=25", ".options TEMP=25", ".options mcHspice"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pspice) + "/" + c.hspice + " " + c.netlist);
    // Both options are set in each round, so no row inherits a level from the row before.
    sp_SetUserOption("PSpiceCompatibility", c.pspice);
    sp_SetUserOption("HSpiceCompatibility", c.hspice);
    const std::string path = files.write("n.cir", std::string("t\n") + c.netlist + "R1 a b 1\n");
    YString title;
    Source source(path, title, services());
    std::vector<std::string> all = texts(allLines(source));
    // Cuts off the netlist itself: R1, and the line of the row if it has one. With .temp 27, five
    // lines come out and the first three are the implied ones. A row may therefore hold one
    // netlist line at most.
    std::vector<std::string> front(all.begin(), all.end() - (c.netlist[0] ? 2 : 1));
    EXPECT_EQ(front, c.front);
  }
}

// Map rows that send models to devices the program does not have are never
// generated: they would only fail when the map is applied.
TEST_F(SourceTest, CompatibilityMapLinesOnlyForInstalledDevices) {
  sp_SetUserOption("PSpiceCompatibility", "2");
  const std::string path = files.write("n.cir", "t\n.options spiceMosChargeModel=1\n");
  {
    // First run with an empty device database: the level and the option ask for map lines, but
    // none may appear.
    YString title;
    Source source(path, title, services());
    for (const std::string& text : texts(allLines(source)))
      EXPECT_NE(text.rfind(".map", 0), 0u) << text;
  }
  // Zeroed devices with nothing but a name, which is enough for the rows to find them.
  SPICEdev mos1{}, mos3{};
  mos1.name = "MOS1_YC";
  mos3.name = "MOS3_YC";
  ASSERT_EQ(devices.addDevice(&mos1), 0);
  ASSERT_EQ(devices.addDevice(&mos3), 0);
  YString title;
  Source source(path, title, services());
  std::vector<std::string> maps;
  for (const std::string& text : texts(allLines(source)))
    if (text.rfind(".map", 0) == 0)
      maps.push_back(text);
  // Two rows per installed device, level 3 before level 1 and pmos before nmos.
  EXPECT_EQ(maps, (std::vector<std::string>{".map ModelName=pmos,Level=3,Device=MOS3_YC",
                                            ".map ModelName=nmos,Level=3,Device=MOS3_YC",
                                            ".map ModelName=pmos,Level=1,Device=MOS1_YC",
                                            ".map ModelName=nmos,Level=1,Device=MOS1_YC"}));
  // A later .options line clears the selection again.
  const std::string cleared =
      files.write("m.cir", "t\n.options spiceMosChargeModel=1\n.options spiceMosChargeModel=0\n");
  YString title2;
  // Both devices are still installed here, so the missing map lines are due to the second .options
  // line alone.
  Source again(cleared, title2, services());
  for (const std::string& text : texts(allLines(again)))
    EXPECT_NE(text.rfind(".map", 0), 0u) << text;
}

} // namespace
