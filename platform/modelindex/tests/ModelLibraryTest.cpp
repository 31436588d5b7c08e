// The index of library files: definitions by kind and name, their byte
// ranges, one library file after another, and the diagnostics.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/support/MessageHandler.h"
#include "platform/modelindex/ModelLibrary.h"

namespace {

// Checks which definitions ModelLibrary finds in literal library texts, where they lie in the
// file, and which messages loading gives. The fixture writes the texts to a temporary folder and
// removes it afterwards. Each test loads the library first, then rewinds and steps through the
// groups, since a lookup sees only the current group. Here each readable file named by its path
// forms one group.
class ModelLibraryTest : public ::testing::Test {
protected:
  ModelLibraryTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "modelindex-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  ~ModelLibraryTest() override { std::filesystem::remove_all(folder_); }
  YString write(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return YString(path);
  }
  std::string folder_;
};

TEST_F(ModelLibraryTest, DefinitionsByKindWithTheirRanges) {
  // The literal is both the file's content and the measure for the offsets, so it must be written
  // byte for byte.
  const std::string text = "* lib\n.model D1 D(is=1f)\n.subckt amp in out\n.subckt inner a\n.ends\n.model local D\n"
                           ".ends amp\n.param a=1 b = {a*2} f(x, y)={x+y}\n.MODEL q.pspice NPN\n";
  const YString path = write("a.lib", text);
  ModelLibrary library({path}, false, nullptr);
  library.loadLibrary();
  library.rewindGroups();
  ASSERT_TRUE(library.nextGroup());
  SymbolLoc location;
  int pins = 0;
  ASSERT_TRUE(library.findDefinition(location, pins, "d1", LibraryDefinitionKind::Model, 1, ""));
  // The end offset is exclusive and takes in the line feed: "* lib" and its line feed fill bytes 0
  // to 5, so the model runs from 6 to 25.
  EXPECT_EQ(text.substr(static_cast<std::size_t>(location.startOffset),
                        static_cast<std::size_t>(location.endOffset - location.startOffset)),
            ".model D1 D(is=1f)\n");
  EXPECT_EQ(location.lineNumber, 1);
  ASSERT_TRUE(library.findDefinition(location, pins, "AMP", LibraryDefinitionKind::Subcircuit, 1, ""));
  // The first .ends closes inner, not amp, so the range runs on to ".ends amp", from byte 25 to
  // 91.
  EXPECT_EQ(text.substr(static_cast<std::size_t>(location.startOffset),
                        static_cast<std::size_t>(location.endOffset - location.startOffset)),
            ".subckt amp in out\n.subckt inner a\n.ends\n.model local D\n.ends amp\n");
  // Definitions nested in amp are not offered at the top level, and the name amp is found only
  // under its own kind.
  EXPECT_FALSE(library.findDefinition(location, pins, "inner", LibraryDefinitionKind::Subcircuit, 1, ""));
  EXPECT_FALSE(library.findDefinition(location, pins, "local", LibraryDefinitionKind::Model, 1, ""));
  EXPECT_FALSE(library.findDefinition(location, pins, "amp", LibraryDefinitionKind::Model, 1, ""));
  // One .param line defines all three: a plain value, one with blanks around the sign, and a
  // function found by its name without the arguments.
  for (const char* name : {"a", "b", "f"}) {
    ASSERT_TRUE(library.findDefinition(location, pins, name, LibraryDefinitionKind::Parameter, 1, "")) << name;
    EXPECT_EQ(location.lineNumber, 7);
  }
  // The name before the dot is enough to find q.pspice, and the upper-case .MODEL is recognised.
  EXPECT_TRUE(library.findDefinition(location, pins, "q", LibraryDefinitionKind::Model, 1, ""));
  EXPECT_FALSE(library.nextGroup());
}

TEST_F(ModelLibraryTest, LibrariesInTurnAndTheirDiagnostics) {
  const YString first = write("first.lib", ".model m D\n.model m D\n");
  const YString second = write("second.lib", ".model n D\n.subckt open a\n");
  StringMessageHandler messages;
  ModelLibrary library({first, YString(folder_ + "/missing.lib"), second}, true, &messages);
  library.loadLibrary();
  // The messages follow the order of the files, one line each; the missing file does not stop
  // second.lib from being loaded.
  EXPECT_EQ(messages.text(), "Duplicate model 'm' in library file '" + first.str() + "'\n" +
                                 "Cannot open library file '" + folder_ + "/missing.lib'\n" +
                                 "Subcircuit 'open' in library file '" + second.str() + "' has no .ends\n");
  library.rewindGroups();
  SymbolLoc location;
  int pins = 0;
  ASSERT_TRUE(library.nextGroup());
  EXPECT_TRUE(library.findDefinition(location, pins, "m", LibraryDefinitionKind::Model, 1, ""));
  EXPECT_EQ(pins, -1) << "a model has no pin count";
  // The second ".model m" starts at byte 11, so 0 identifies the first.
  EXPECT_EQ(location.startOffset, 0) << "the first definition counts";
  // n is in second.lib and is not found until that group is entered.
  EXPECT_FALSE(library.findDefinition(location, pins, "n", LibraryDefinitionKind::Model, 1, ""));
  ASSERT_TRUE(library.nextGroup()) << "the file that cannot be read is passed over";
  EXPECT_TRUE(library.findDefinition(location, pins, "n", LibraryDefinitionKind::Model, 1, ""));
  // A subcircuit without .ends is reported and cannot be found, while n from the same file can.
  EXPECT_FALSE(library.findDefinition(location, pins, "open", LibraryDefinitionKind::Subcircuit, 1, ""));
  EXPECT_FALSE(library.nextGroup());
  ModelLibrary quiet({first}, false, &messages);
  // Drops the three messages from above, so that the check sees only what the quiet library adds.
  messages.clear();
  quiet.loadLibrary();
  EXPECT_EQ(messages.text(), "");
}

} // namespace
