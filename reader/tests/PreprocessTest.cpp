// Lines of the Tarvix dialect: translated by the netlist preprocessor and read
// back into the deck, .var lines first, through temporary files that nothing
// planted is written through; failed translations reported on the deck; the
// preprocessor's own file-to-file translation, as a command and as a script
// function, with the front end's variables as parameters.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/results/ScriptFunction.h"
#include "reader/circ/FrontEndVariables.h"
#include "reader/deck/PreprocessCommand.h"
#include "reader/tests/support/DeckFixture.h"
#include "platform/modelindex/NetlistPreprocessor.h"
#include "platform/support/tests/ScopedEnv.h"
#include "testsupport/FileSizeLimit.h"

namespace preprocesstest {

using Lines = std::vector<std::string>;

// Checks that `.var` lines and `vars:` sections become `.param` and `params:`, at each place where
// translation can be started. Deck tests go through the netlist reader, whose temporary files land
// in the folder that TMPDIR names; the others call the preprocessor object, the command or the
// script function and compare the output file and the printed text. `readDeck` gives a test its
// own finished deck, while `readAndFinish` works on the fixture's `deck`. The front end's
// variables come from a source shared by the process, which a derived fixture sets and clears.
class Preprocess : public DeckFixture {
protected:
  // A missing file gives an empty string, just as an empty one does.
  static std::string readText(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }
  // Runs the command with the words; what it prints goes to `printed`.
  static COMERROR runCommand(const std::vector<std::string>& words, StringMessageHandler& printed) {
    // The pointers refer to the strings in `words`, which must stay unchanged until the command
    // returns. The first word is the command's own name.
    std::vector<char*> argv;
    for (const std::string& word : words)
      argv.push_back(const_cast<char*>(word.c_str()));
    ScopedDefaultMessageHandler scope(&printed);
    NullMessageHandler none;
    return preprocessNetlistCommand(static_cast<int>(argv.size()), argv.data(), YRef<MessageHandler>(), none,
                                    ScpParseContext{}, nullptr);
  }
  // A deck of its own, read from the netlist text and finished.
  std::unique_ptr<Deck> readDeck(const std::string& text) {
    // The steps must run in this order, and the listing is compared only after the last one. Every
    // call writes the same netlist.cir, so a later deck replaces the text of an earlier one.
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
  // Outside a definition the translated lines come after the ordinary ones: `.var a=1` stands
  // before R1 in the netlist, but its `.param` is listed behind it. In a definition they go at the
  // end of the body, just before `.ends`.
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
    // The first line of a netlist is its title and is not listed, so one is put in front;
    // otherwise the first line of each case would be lost.
    const std::unique_ptr<Deck> read = readDeck(std::string("title\n") + c.netlist);
    EXPECT_EQ(listedTexts(*read), c.listed);
    EXPECT_TRUE(read->messages.empty());
    EXPECT_FALSE(read->hasErrors());
  }
}

TEST_F(Preprocess, FailedTranslationIsReportedOnTheDeck) {
  // A name without a value, an empty line and two bare names all lack a name=value pair. One
  // failure does not stop the translation: all three are reported under a single heading.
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
    // TMPDIR points into the test's own folder, so files left behind can be looked for there. The
    // block ends the setting before the second half of the test.
    ScopedEnv temp("TMPDIR", files.folder().c_str());
    EXPECT_EQ(listedTexts(*readDeck("title\n.var a=1\n")), Lines{".param a=1"});
  }
  for (const auto& entry : std::filesystem::directory_iterator(files.folder()))
    EXPECT_EQ(entry.path().filename().string().rfind("sim-preprocess", 0), std::string::npos)
        << entry.path().string();

  // The parent folders do not exist either, so no temporary file can be created there.
  const std::string missingFolder = files.path("no/such/folder");
  ScopedEnv missing("TMPDIR", missingFolder.c_str());
  readAndFinish("title\n.var a=1\n");
  EXPECT_EQ(deck.messages, (std::list<YString>{"Errors found during netlist preprocessing:",
                                               "Cannot write the lines to preprocess to a temporary file"}));
  EXPECT_TRUE(deck.hasErrors());
}

TEST_F(Preprocess, PreprocessorTranslatesFileToFile) {
  const std::string input = files.write("in.cir", "* t\n.var a=1\nX1 1 0 sub vars: w={a}\nR1 1 0 1k\n");
  const std::string output = files.path("out.cir");
  const std::shared_ptr<NetlistPreprocessor> preprocessor = plm_MakeTarvixPreProcessor();
  // A reference to the preprocessor's own options, so the added parameter also applies to the
  // failing calls further down.
  PreprocessorOptions& options = *preprocessor->getOptions();
  options.params.push_back(PreprocessorParam{"gain", "2", 1});
  PreprocessorMessages report;
  ASSERT_TRUE(preprocessor->preprocess(YString(input), YString(output), options, report));
  std::stringstream text;
  text << std::ifstream(output).rdbuf();
  // Here every line keeps its place, unlike in a deck, where the `.var` lines are moved to the
  // front of the marked ones. The passed parameter is written ahead of the whole netlist.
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
    // Only the beginning is compared, since the file's path and the reason may follow.
    EXPECT_EQ(failed.errors.front().str().rfind(f.error, 0), 0u) << failed.errors.front().str();
  }
}

TEST_F(Preprocess, CommandTranslatesOrPrintsTheErrors) {
  const std::string input = files.write("in.cir", "* t\n.var a=1\n");
  const std::string output = files.path("out.cir");
  const std::string none = files.path("none.cir");
  // Failure gives 1 and success 0. The summary counts lines and sections and picks singular or
  // plural by the number. With no files named there is nothing to sum up, so the error stands
  // alone.
  const struct {
    std::vector<std::string> words;
    COMERROR result;
    std::string printed;
  } cases[] = {
      {{"PreProcessNetlist", input, output},
       0,
       "'" + input + "' preprocessed into '" + output + "': 1 .var line and 0 vars: sections translated\n"},
      {{"PreProcessNetlist", none, output}, 1, "Cannot open file '" + none + "'\n'" + none + "' not preprocessed: 1 error\n"},
      {{"PreProcessNetlist"}, 1, "An input and an output file must be named\n"},
  };
  for (const auto& c : cases) {
    StringMessageHandler capture;
    EXPECT_EQ(runCommand(c.words, capture), c.result);
    EXPECT_EQ(capture.text(), c.printed);
  }
  // Read after the loop on purpose: the second case names the same output but fails, and must
  // leave the first translation as it was.
  EXPECT_EQ(readText(output), "* t\n.param a=1\n");
}

// Input that is no netlist file fails, and output that cannot be written
// whole fails with the old output kept.
TEST_F(Preprocess, CommandKeepsTheOldOutputAndRefusesWhatIsNoNetlist) {
  const std::string input = files.write("in.cir", "* a netlist longer than the disk holds\n.var a=1\n");
  const std::string output = files.write("out.cir", "old\n");
  const std::string folder = files.path("folder.cir");
  std::filesystem::create_directories(folder);
  const struct {
    std::string input;
    std::string output;
    // The last case allows files of 10 bytes, less than the translated netlist needs, so writing
    // fails part of the way through. RLIM_INFINITY leaves the other cases without a limit.
    rlim_t fileSizeLimit;
    std::string error;
  } cases[] = {
      {folder, output, RLIM_INFINITY, "Cannot read file '" + folder + "': Is a directory"},
      {"/dev/zero", output, RLIM_INFINITY, "Cannot read file '/dev/zero': not a regular file"},
      {input, "/dev/full", RLIM_INFINITY, "Cannot write file '/dev/full': No space left on device"},
      {input, output, 10, "Cannot write file '" + output + "': File too large"},
  };
  for (const auto& c : cases) {
    StringMessageHandler capture;
    {
      // The limit holds for the whole process, so it is lifted at the end of this block, before
      // the results are read and compared.
      const ScopedFileSizeLimit disk(c.fileSizeLimit);
      EXPECT_EQ(runCommand({"PreProcessNetlist", c.input, c.output}, capture), 1) << c.error;
    }
    EXPECT_EQ(capture.text(), c.error + "\n'" + c.input + "' not preprocessed: 1 error\n");
    EXPECT_EQ(readText(output), "old\n");
  }
  // A new file named after the output with a further ending would be a partly written translation;
  // none may remain after a failure.
  for (const auto& entry : std::filesystem::directory_iterator(files.folder()))
    EXPECT_EQ(entry.path().filename().string().rfind("out.cir.", 0), std::string::npos) << entry.path();
}

// The front end's variables, for the tests that pass them.
std::vector<FrontEndVariable> twoVariables() { return {{YString("gain"), 2.5e-3}, {YString("RTOP"), 1000.0}}; }

class WithFrontEndVariables : public Preprocess {
protected:
  // The base fixture is set up first and taken down last.
  void SetUp() override {
    Preprocess::SetUp();
    setFrontEndVariableSource(twoVariables);
  }
  void TearDown() override {
    // The source outlives the test object, so it must be cleared; otherwise later tests would find
    // these variables in their output.
    setFrontEndVariableSource(nullptr);
    Preprocess::TearDown();
  }
};

TEST_F(WithFrontEndVariables, CommandPassesThemWhenAskedUnlessTheNetlistDefinesThem) {
  // The netlist writes rtop and the front end RTOP. They must count as the same name, or the
  // parameter would be defined twice.
  const std::string input = files.write("in.cir", "* t\n.var rtop = 2k\nX1 a b half vars: r={rtop}\n");
  const std::string output = files.path("out.cir");
  StringMessageHandler capture;
  ASSERT_EQ(runCommand({"PreProcessNetlist", input, output}, capture), 0) << capture.text();
  EXPECT_EQ(readText(output), "* t\n.param rtop = 2k\nX1 a b half params: r={rtop}\n") << "not asked";
  // The handler gathers text over several runs; without this the summary of the first run would be
  // part of the comparison below.
  capture.clear();
  ASSERT_EQ(runCommand({"PreProcessNetlist", "/frontendvars", input, output}, capture), 0) << capture.text();
  // gain is 2.5e-3 and is written as 2.5m. RTOP is absent because the netlist's own definition
  // wins, which the printed text mentions with its line number.
  EXPECT_EQ(readText(output), ".param gain=2.5m\n* t\n.param rtop = 2k\nX1 a b half params: r={rtop}\n");
  EXPECT_EQ(capture.text(), "Front-end variable 'RTOP' is not passed: line 2 of '" + input + "' defines it\n'" +
                                input + "' preprocessed into '" + output +
                                "': 1 .var line and 1 vars: section translated\n");
}

TEST_F(WithFrontEndVariables, ScriptFunctionGivesTheTranslatedLines) {
  const std::string input = files.write("in.cir", "* t\n.var a=1\n");
  const std::string output = files.path("out.cir");
  StringMessageHandler messages;
  // Turns every argument into a script text and the result into lines. `lines` is emptied when
  // there is no result, so a failed call cannot leave the lines of the one before. The handler is
  // a local variable, hence the unowned reference.
  const auto call = [&](std::vector<std::string> arguments, std::vector<std::string>& lines) {
    std::vector<ScriptValue> values;
    for (const std::string& argument : arguments)
      values.push_back(ScriptValue::text({argument}));
    FuncResult result;
    const FUNC_ERROR error = ost_CallFunction("PreProcessNetlist", values, result,
                                              YRef<MessageHandler>::unowned(&messages), ScpParseContext{});
    lines = result.hasValue() ? result.strings() : std::vector<std::string>{};
    return error;
  };
  // The function passes the variables without being asked, unlike the command. This netlist does
  // not define RTOP, so both appear.
  const Lines expected{".param gain=2.5m", ".param RTOP=1k", "* t", ".param a=1"};
  Lines lines;
  ASSERT_EQ(call({input}, lines), FUNC_OK) << messages.text();
  EXPECT_EQ(lines, expected);
  // Has to be checked before the next call, which names an output file and creates it.
  EXPECT_FALSE(std::filesystem::exists(output));
  ASSERT_EQ(call({input, output}, lines), FUNC_OK) << messages.text();
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(readText(output), ".param gain=2.5m\n.param RTOP=1k\n* t\n.param a=1\n");
  EXPECT_EQ(messages.text(), "");
  EXPECT_EQ(call({files.path("none.cir")}, lines), FUNC_FAILED);
  EXPECT_EQ(messages.text(), "Cannot open file '" + files.path("none.cir") + "'");
  // Cleared so that the next comparison sees the message of the next call alone.
  messages.clear();
  EXPECT_EQ(call({""}, lines), FUNC_FAILED);
  EXPECT_EQ(messages.text(), "An input file must be named");
}

// Plants a link to `target` at the output name of every input file the deck
// step makes in `folder`, as another user watching the folder would.
class LinkPlanter {
public:
  // The watch is in place before the thread starts and before the constructor returns, so files
  // created after that raise events even if the thread is not running yet.
  LinkPlanter(const std::string& folder, const std::string& target) : watch_(inotify_init1(IN_CLOEXEC)) {
    inotify_add_watch(watch_, folder.c_str(), IN_CREATE);
    thread_ = std::thread([this, folder, target] {
      // The bytes are read as inotify_event records, so the buffer needs their alignment.
      alignas(inotify_event) char buffer[4096];
      while (!stop_) {
        pollfd ready{watch_, POLLIN, 0};
        // Waits at most 10 ms, so that the loop soon notices `stop_` even when nothing happens in
        // the folder.
        if (poll(&ready, 1, 10) <= 0)
          continue;
        const ssize_t got = read(watch_, buffer, sizeof buffer);
        // One read may deliver several events of different lengths, so each step adds the fixed
        // part and the length of the name. A failed read gives a negative count and skips the
        // loop.
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          const std::string name = event->len ? event->name : "";
          // The dot test picks the input files out. The links planted here raise events as well,
          // but their names end in `.deck` and are passed over.
          if (name.rfind("sim-preprocess-", 0) == 0 && name.find('.') == std::string::npos)
            planted_ += symlink(target.c_str(), (folder + "/" + name + ".deck").c_str()) == 0;
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    });
  }
  // How many links were planted so far.
  int planted() const { return planted_; }

  ~LinkPlanter() {
    // The order matters: the thread uses the descriptor until it has been joined, so the
    // descriptor is closed last.
    stop_ = true;
    thread_.join();
    close(watch_);
  }

private:
  int watch_;
  std::atomic<bool> stop_{false};
  // Atomic because the thread counts up while the test may be reading it. Links that could not be
  // made are not counted.
  std::atomic<int> planted_{0};
  std::thread thread_;
};

TEST_F(Preprocess, ALinkPlantedAtTheOutputNameIsNeverWrittenThrough) {
  const std::string outside = files.write("outside.txt", "outside\n");
  const std::string temporary = files.path("tmp");
  // The watched folder is a subfolder, so the netlist and the outside file, which lie elsewhere,
  // raise no events in it.
  std::filesystem::create_directories(temporary);
  ScopedEnv temp("TMPDIR", temporary.c_str());
  // Many marked lines: the step takes a while between making its input file
  // and writing its output.
  std::string netlist = "title\n.var a=1\n";
  for (int i = 0; i < 20000; ++i)
    netlist += "X" + std::to_string(i) + " p q sub vars: w=" + std::to_string(i) + "\n";
  // Declared outside the block so that the deck is still there once the planter has stopped.
  std::unique_ptr<Deck> read;
  {
    const LinkPlanter planter(temporary, outside);
    read = readDeck(netlist + ".subckt sub p q\n.ends\n");
    // Recorded and not compared: how many links are planted in time depends on how the thread is
    // scheduled, and the checks below must hold for any number.
    RecordProperty("linksPlanted", planter.planted());
  }
  EXPECT_EQ(readText(outside), "outside\n");
  const Lines listed = listedTexts(*read);
  // The unchanged outside file would not be enough, since a step that gave up would leave it alone
  // too. The translated line and the empty message list show that the marked lines were read all
  // the same.
  EXPECT_NE(std::find(listed.begin(), listed.end(), ".param a=1"), listed.end());
  EXPECT_TRUE(read->messages.empty());
}

} // namespace preprocesstest
