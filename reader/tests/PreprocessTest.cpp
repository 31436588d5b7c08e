// Lines of the Tarvix dialect: translated by the netlist preprocessor and read
// back into the deck, .var lines first; failed translations reported on the
// deck; the preprocessor's own file-to-file translation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "reader/deck/PreprocessCommand.h"
#include "reader/tests/support/DeckFixture.h"
#include "platform/modelindex/NetlistPreprocessor.h"

namespace preprocesstest {

using Lines = std::vector<std::string>;

// Points the temporary folder at a folder of the test, so that it can see
// which files a step leaves behind.
class ScopedTempFolder {
public:
  explicit ScopedTempFolder(const std::string& folder) {
    if (const char* old = std::getenv("TMPDIR"))
      old_ = old, hadOld_ = true;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTempFolder() {
    if (hadOld_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

private:
  std::string old_;
  bool hadOld_ = false;
};

class Preprocess : public DeckFixture {
protected:
  // A deck of its own, read from the netlist text and finished.
  std::unique_ptr<Deck> readDeck(const std::string& text) {
    auto read = std::make_unique<Deck>(nullptr, entry);
    EXPECT_TRUE(read->readNetlistFile(YString(files.write("netlist.cir", text)), YString()));
    read->searchLibraries(nullptr);
    read->finishRead();
    return read;
  }
  static Lines listedTexts(const Deck& read) {
    Lines out;
    for (const NetlistLine* line : read.listedLines)
      out.push_back(line->text.str());
    return out;
  }
};

TEST_F(Preprocess, MarkedLinesAreTranslatedAndRead) {
  const struct {
    const char* netlist;
    Lines listed;
  } cases[] = {
      {".var a=1\nR1 1 0 {a}\n", {"R1 1 0 {a}", ".param a=1"}},
      {".VAR a=1 b = 2\n", {".param a=1 b = 2"}},
      {"X1 a b sub vars: w=2\n.subckt sub p q\n.ends\n", {".subckt sub p q", ".ends", "X1 a b sub params: w=2"}},
      // The .var lines are written first, whatever their place among the marked lines.
      {"X1 a b sub vars: w={k}\n.var k=3\n.subckt sub p q\n.ends\n",
       {".subckt sub p q", ".ends", ".param k=3", "X1 a b sub params: w={k}"}},
      {"X2 a b sub pinnames: p q VARS: w=1\n.subckt sub p q\n.ends\n",
       {".subckt sub p q", ".ends", "X2 a b sub pinnames: p q params: w=1"}},
      // Marked lines of a definition are translated when it closes, into its body.
      {".subckt sub p q\n.var r=1\nR1 p q {r}\n.ends\n", {".subckt sub p q", "R1 p q {r}", ".param r=1", ".ends"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.netlist);
    const std::unique_ptr<Deck> read = readDeck(std::string("title\n") + c.netlist);
    EXPECT_EQ(listedTexts(*read), c.listed);
    EXPECT_TRUE(read->messages.empty());
    EXPECT_FALSE(read->hasErrors());
  }
}

TEST_F(Preprocess, FailedTranslationIsReportedOnTheDeck) {
  readAndFinish("title\nR1 1 0 1k\n.var a\n.var\n.var b c\n");
  EXPECT_EQ(deck.messages, (std::list<YString>{"Errors found during netlist preprocessing:",
                                               "Line 2: .var needs one or more name=value definitions",
                                               "Line 3: .var needs one or more name=value definitions",
                                               "Line 4: .var needs one or more name=value definitions"}));
  EXPECT_TRUE(deck.hasErrors());
  EXPECT_EQ(listedTexts(deck), Lines{"R1 1 0 1k"}) << "the marked lines are not entered";
}

// Neither a temporary folder that cannot be written nor the files a step
// made may lose the marked lines without a word.
TEST_F(Preprocess, TemporaryFilesAreRemovedAndAnUnwritableFolderIsReported) {
  {
    ScopedTempFolder temp(files.folder());
    EXPECT_EQ(listedTexts(*readDeck("title\n.var a=1\n")), Lines{".param a=1"});
  }
  for (const auto& entry : std::filesystem::directory_iterator(files.folder()))
    EXPECT_EQ(entry.path().filename().string().rfind("sim-preprocess", 0), std::string::npos)
        << entry.path().string();

  ScopedTempFolder missing(files.path("no/such/folder"));
  readAndFinish("title\n.var a=1\n");
  EXPECT_EQ(deck.messages, (std::list<YString>{"Errors found during netlist preprocessing:",
                                               "Cannot write the lines to preprocess to a temporary file"}));
  EXPECT_TRUE(deck.hasErrors());
}

TEST_F(Preprocess, PreprocessorTranslatesFileToFile) {
  const std::string input = files.write("in.cir", "* t\n.var a=1\nX1 1 0 sub vars: w={a}\nR1 1 0 1k\n");
  const std::string output = files.path("out.cir");
  const std::shared_ptr<NetlistPreprocessor> preprocessor = plm_MakeTarvixPreProcessor();
  PreprocessorOptions& options = *preprocessor->getOptions();
  options.params.push_back(PreprocessorParam{"gain", "2", 1});
  PreprocessorMessages report;
  ASSERT_TRUE(preprocessor->preprocess(YString(input), YString(output), options, report));
  std::stringstream text;
  text << std::ifstream(output).rdbuf();
  EXPECT_EQ(text.str(), ".param gain=2\n* t\n.param a=1\nX1 1 0 sub params: w={a}\nR1 1 0 1k\n");
  EXPECT_TRUE(report.errors.empty());

  const struct {
    std::string input;
    std::string output;
    const char* error;
  } failures[] = {
      {files.path("none.cir"), output, "Cannot open file '"},
      {input, files.path("no/such/out.cir"), "Cannot write file '"},
      {input, "", "An input and an output file must be named"},
  };
  for (const auto& f : failures) {
    PreprocessorMessages failed;
    EXPECT_FALSE(preprocessor->preprocess(YString(f.input), YString(f.output), options, failed)) << f.error;
    ASSERT_EQ(failed.errors.size(), 1u) << f.error;
    EXPECT_EQ(failed.errors.front().str().rfind(f.error, 0), 0u) << failed.errors.front().str();
  }
}

TEST_F(Preprocess, CommandTranslatesOrPrintsTheErrors) {
  const std::string input = files.write("in.cir", "* t\n.var a=1\n");
  const std::string output = files.path("out.cir");
  const struct {
    std::vector<std::string> words;
    COMERROR result;
    std::string printed;
  } cases[] = {
      {{"PreProcessNetlist", input, output}, 0, ""},
      {{"PreProcessNetlist", files.path("none.cir"), output}, 1, "Cannot open file '" + files.path("none.cir") + "'\n"},
      {{"PreProcessNetlist"}, 1, "An input and an output file must be named\n"},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    for (const std::string& word : c.words)
      argv.push_back(const_cast<char*>(word.c_str()));
    StringMessageHandler capture;
    ScopedDefaultMessageHandler scope(&capture);
    NullMessageHandler none;
    EXPECT_EQ(preprocessNetlistCommand(static_cast<int>(argv.size()), argv.data(), YRef<MessageHandler>(), none,
                                       ScpParseContext{}, nullptr),
              c.result);
    EXPECT_EQ(capture.text(), c.printed);
  }
  std::stringstream text;
  text << std::ifstream(output).rdbuf();
  EXPECT_EQ(text.str(), "* t\n.param a=1\n");
}

} // namespace preprocesstest
