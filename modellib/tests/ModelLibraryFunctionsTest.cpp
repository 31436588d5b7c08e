// The model-library script functions, called by name through the registry.
#include "modellib/DefinitionText.h"
#include "modellib/tests/LibraryFolder.h"

namespace model_library_functions_test {

using Strings = std::vector<std::string>;

constexpr const char* kParts = "* unrelated comment\n"
                               ".model far D\n"
                               "\n"
                               "* Q1: general purpose\n"
                               "* made up\n"
                               ".MODEL Q1 NPN(bf=100\n"
                               "+ is=1e-15)\n"
                               ".subckt amp in out params: gain=2\n"
                               "E1 out 0 in 0 {gain}\n"
                               ".ends amp\n"
                               ".model Q3.alt NPN(bf=5)\n";

class LibraryFunctions : public library_folder::LibraryFolder {
protected:
  void SetUp() override {
    parts = write("lib/parts.lib", kParts);
    // The library is configured as a wildcard, so a file written later into lib also belongs to
    // the configured set; the test of changes relies on that.
    configure({path("lib/*.lib")});
  }
  std::string parts;
};

TEST_F(LibraryFunctions, FindModelByTypeOrLetter) {
  // The answer is the file and the line where the definition starts. The name is given in lower
  // case to show that letter case does not matter.
  EXPECT_EQ(call("FindModel", {{"q1"}, {"NPN"}}), (Strings{parts, "6"}));
  EXPECT_EQ(call("FindModel", {{"amp"}, {"X"}, {"Quorvane"}}), (Strings{parts, "8"})) << "a letter";
  EXPECT_EQ(call("FindModel", {{"Q1"}, {"NOTATYPE"}}), Strings{"<none>"});
  EXPECT_EQ(call("FindModel", {{"nothere"}, {"D"}}), Strings{"<none>"});
}

TEST_F(LibraryFunctions, DefinitionTextWithHeaderAndLiteral) {
  // The "+" continuation line belongs to the definition, and each line of the text comes back as
  // its own string.
  EXPECT_EQ(call("GetDeviceDefinition", {{"Q1"}, {"NPN"}}), (Strings{".MODEL Q1 NPN(bf=100", "+ is=1e-15)"}));
  // The expected text starts with an empty string where the library has the blank line before Q1's
  // comments. "* unrelated comment" must stay out because .model far lies between it and Q1.
  EXPECT_EQ(call("GetDeviceDefinition", {{"Q1"}, {"NPN"}, {""}, {"header"}}),
            (Strings{"", "* Q1: general purpose", "* made up", ".MODEL Q1 NPN(bf=100", "+ is=1e-15)"}))
      << "the block just above, not the comment separated by another definition";
  // The first argument may name the file after the device. No comment stands directly above amp,
  // so the header option adds nothing here, and the text of a subcircuit runs through its .ends
  // line.
  EXPECT_EQ(call("GetDeviceDefinition", {{"amp", parts}, {"X"}, {}, {"literal", "HEADER"}}),
            (Strings{"** From " + parts, "", ".subckt amp in out params: gain=2", "E1 out 0 in 0 {gain}",
                     ".ends amp"}));
  // Q3 finds the definition written as Q3.alt. Four blanks make up for the dropped ".alt" and one
  // blank was there already, so five stand before NPN and the parameters keep their column.
  EXPECT_EQ(call("GetDeviceDefinition", {{"Q3"}, {"NPN"}, {""}, {"literal"}}),
            (Strings{"** From " + parts, "", ".model Q3     NPN(bf=5)"}))
      << "the requested name on the definition line, padded to the name it replaces";
  EXPECT_EQ(call("GetDeviceDefinition", {{"none"}, {"NPN"}}), Strings{"<none>"});
  // LONGNAME and its two blanks take ten characters; "ab" and eight blanks take ten as well, so
  // D(is=1) does not move.
  EXPECT_EQ(replaceDefinitionName(".model LONGNAME  D(is=1)", "ab"), ".model ab" + std::string(8, ' ') + "D(is=1)");
  // The single Latin-1 byte E9 becomes the two UTF-8 bytes C3 A9.
  EXPECT_EQ(toUtf8("caf\xe9"), "caf\xc3\xa9");
}

TEST_F(LibraryFunctions, HeaderOfADefinitionNearTheStartKeepsItsFirstLine) {
  // The comment is the very first line of the file, so the upward search for the header meets the
  // start of the text instead of another definition or a blank line, and must still include that
  // line.
  const std::string top = write("top/first.lib", "* first line comment\n.model T1 D\n");
  configure({top});
  EXPECT_EQ(call("GetDeviceDefinition", {{"T1", top}, {"D"}, {""}, {"header"}}),
            (Strings{"* first line comment", ".model T1 D"}));
}

TEST_F(LibraryFunctions, LibraryModelsOfOneFile) {
  // Entries come sorted by name without regard to case, not in file order, and Q3.alt is listed as
  // Q3. The last field is the byte offset of the definition. The searches are case-sensitive:
  // ".MODEL" matches Q1 alone, while ".model" needs the name Q3 added because far comes first.
  EXPECT_EQ(call("GetLibraryModels", {{parts}}),
            (Strings{"amp;" + parts + ";1;;false;" + std::to_string(std::string(kParts).find(".subckt")),
                     "far;" + parts + ";1;;false;20",
                     "Q1;" + parts + ";1;;false;" + std::to_string(std::string(kParts).find(".MODEL")),
                     "Q3;" + parts + ";1;;false;" + std::to_string(std::string(kParts).find(".model Q3"))}));
  EXPECT_EQ(call("GetLibraryModels", {{parts}, {"UserModelsOnly"}}).size(), 4u);
  EXPECT_EQ(call("GetLibraryModels", {{write("empty.lib", "* nothing\n")}}), Strings{"<none>"});
}

TEST_F(LibraryFunctions, ConfiguredFilesChangesAndErrors) {
  // The configured entry comes back as it was given, with its wildcard unexpanded.
  EXPECT_EQ(call("GetModelFiles", {}), Strings{path("lib/*.lib")});
  EXPECT_EQ(call("AddModelFiles", {{path("a.lib"), path("b.lib")}}), Strings{"2"});
  EXPECT_EQ(call("GetModelFiles", {}), (Strings{path("lib/*.lib"), path("a.lib"), path("b.lib")}));
  // The result counts entries really removed: c.lib was never added, so three names give 2.
  EXPECT_EQ(call("RemoveModelFile", {{path("a.lib"), path("b.lib"), path("c.lib")}}), Strings{"2"});
  // Loading the index sets the state that ModelLibsChanged compares with, hence the 0 that
  // follows.
  command("LoadModelIndex");
  EXPECT_EQ(call("ModelLibsChanged", {}), Strings{"0"});
  const Strings stamp = call("GetModelLibraryIdStamp", {});
  write("lib/more.lib", ".model m1 D\n.model m1 D\n");
  EXPECT_EQ(call("ModelLibsChanged", {}), Strings{"1"});
  EXPECT_NE(call("GetModelLibraryIdStamp", {}), stamp);
  EXPECT_NE(call("GetModelLibraryIdStamp", {{"fullid"}}).at(0).find(path("lib/more.lib")), std::string::npos);
  command("LoadModelIndex");
  EXPECT_EQ(call("GetModelLibraryErrors", {}),
            Strings{"Duplicate model 'm1' in library file '" + path("lib/more.lib") + "'\n"});
  EXPECT_EQ(call("GetModelLibraryErrors", {}), Strings{}) << "read once";
}

} // namespace model_library_functions_test
