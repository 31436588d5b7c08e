// The listing and diagnostic commands: the netlist listings byte for byte
// (plain, annotated, for other simulators, of the errors), where they go,
// the node values of the current circuit, and the usage answers.
#include <fstream>
#include <sstream>

#include "runcontrol/tests/support/RunFixture.h"
#include "analysis/reports/SimulatorStatusInterface.h"
#include "platform/commands/ScpParse.h"

namespace listing_commands_test {

// Types command lines at the interpreter as a console user would and checks the return code, the
// standard output and the text given to the message handler. A test usually runs a small netlist
// first, since the listings and SaveRhs work on the current simulation, and then sends the
// commands under test. The fixture keeps the output of the latest command in console and messages,
// so expectations on it have to stand before the next call.
constexpr const char* kAmp = "amp\nV1 in 0 1\nR1 in out 1k\nR2 out 0 1k\n.tran 1u 1m\n";

class ListingCommands : public RunFixture {
protected:
  // Both outputs start afresh, so after the call they hold the answer to this one line. googletest
  // allows one capture of standard output at a time, so a caller must not have its own open.
  int command(const std::string& line) {
    messages.clear();
    std::istringstream text(line);
    testing::internal::CaptureStdout();
    const int result = scp_Parse(text, messages, ScpParseContext{&messages, YString("<console>")});
    console = testing::internal::GetCapturedStdout();
    return result;
  }

  // A file that cannot be opened gives an empty string, the same as an empty file, so comparing
  // with a non-empty text also proves that the file exists.
  std::string contents(const std::string& path) const {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  static std::string quoted(const std::string& text) { return "\"" + text + "\""; }

  // Runs the netlist as the current simulation.
  void runNetlist(const std::string& name, const std::string& netlist) {
    // ASSERT_EQ ends this helper but not the test that called it: after a failed run the failure
    // is recorded and the test's later expectations still execute.
    ASSERT_EQ(command("Run /nolist " + quoted(files.write(name + ".cir", netlist)) + " " +
                      quoted(files.path(name + ".raw"))),
              0)
        << messages.text() << console;
  }
};

TEST_F(ListingCommands, ListingsByteForByte) {
  runNetlist("amp", kAmp);
  const std::string netlist = files.path("amp.cir");
  // The deck as read, with the option lines that the reader's compatibility
  // mode puts before the netlist's own.
  const std::string lines = ".options allowdivzero=1\n.options initCondMode=2\n.options icres=0.002\n"
                            ".options inhibitAttoISource=1\nV1 in 0 1\nR1 in out 1k\nR2 out 0 1k\n.tran 1u 1m\n";
  // The same deck is closed differently per format: .end for /spice and /icap, .probe for /pspice.
  // The /icap form repeats the title after a control block in which .tran has lost its dot. With
  // /errors the deck itself is left out, yet /spice still adds its .end before the error text.
  const struct {
    const char* line;
    std::string expected;
  } cases[] = {
      {"Listing /spice", "amp\n" + lines + ".end\n"},
      {"Listing /pspice", "amp\n" + lines + ".probe\n"},
      {"Listing /icap", "amp\n.CONTROL\ntran 1u 1m\nWRITE design.raw\n.ENDC\namp\n" + lines + ".end\n"},
      {"Listing /errors", "There are no current simulation errors\n"},
      {"Listing /errors /spice", ".end\nThere are no current simulation errors\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command(c.line), 0) << c.line;
    EXPECT_EQ(console, c.expected) << c.line;
  }
  EXPECT_EQ(command("Listing"), 0);
  EXPECT_EQ(console.rfind("\f\n", 0), 0u) << "the boxed heading first";
  EXPECT_NE(console.find("Input Deck"), std::string::npos);
  EXPECT_EQ(console.substr(console.size() - lines.size()), lines);
  EXPECT_EQ(command("Listing /spice /anno"), 0);
  // The number is the line in the netlist file, not in the listing: title 1, V1 2, R1 3. The four
  // option lines put in front do not shift it.
  EXPECT_NE(console.find("\nR1 in out 1k ;" + netlist + "(3)\n"), std::string::npos) << console;
}

// Lines stand as read unless /converted asks for them as the reader rewrote
// them: a subcircuit call without the params keyword, and a continued line.
TEST_F(ListingCommands, ListingAsReadOrConverted) {
  runNetlist("calls", "calls\nV1 in 0 1\n.subckt half a b r=1k\nR1 a b {r}\n.ends\nX1 in out half r=2k\n"
                      "R2 out 0\n+ 1k\n.op\n");
  // The patterns begin and end with a newline to match whole lines. In the converted form the line
  // break and its plus sign become one blank beside the blank already before 1k, hence two.
  const struct {
    const char* line;
    const char* call;
    const char* load;
  } cases[] = {
      {"Listing /spice", "\nX1 in out half r=2k\n", "\nR2 out 0\n+ 1k\n"},
      {"Listing /spice /converted", "\nX1 in out half  params: r=2k\n", "\nR2 out 0  1k\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command(c.line), 0) << c.line;
    EXPECT_NE(console.find(c.call), std::string::npos) << c.line << "\n" << console;
    EXPECT_NE(console.find(c.load), std::string::npos) << c.line << "\n" << console;
  }
}

// A console run that reports to the console, of one analysis without steps,
// drops the lines of its deck that the rest of the run does not read once the
// circuit is entered: its session ends with the run. Every other run keeps
// the whole deck for the commands that come after it or during it.
TEST_F(ListingCommands, OnlyAConsoleRunOfOneStepDropsItsDeck) {
  const std::string lines = ".options allowdivzero=1\n.options initCondMode=2\n.options icres=0.002\n"
                            ".options inhibitAttoISource=1\nV1 in 0 1\nR1 in 0 1k\n";
  // The first case meets the conditions together; the others each break one of them: no /_console
  // switch, no console status object, a second analysis, a stepped analysis.
  const struct {
    const char* name;
    const char* switches;
    bool consoleStatus;
    std::string analyses;
    bool dropped;
  } cases[] = {
      {"console", "/_console ", true, ".op\n", true},
      {"session", "", true, ".op\n", false},
      {"front end", "/_console ", false, ".op\n", false},
      {"two analyses", "/_console ", true, ".op\n.tran 1u 1m\n", false},
      {"steps", "/_console ", true, ".tran 1u 10u SWEEP repeat 2\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.consoleStatus)
      createStatusObject(1, YString());
    const std::string netlist = quoted(files.write("kept.cir", "kept\n" + lines + c.analyses));
    EXPECT_EQ(command(std::string("Run /nolist ") + c.switches + netlist), 0) << messages.text() << console;
    // Without this the front end case, which creates no status object, would find the one left by
    // the session case.
    destroyStatusObjects();
    EXPECT_EQ(command("Listing /spice"), 0);
    EXPECT_EQ(console, "kept\n" + (c.dropped ? std::string() : lines) + c.analyses + ".end\n");
  }
}

TEST_F(ListingCommands, ListingFilesAndTheirNames) {
  runNetlist("amp", kAmp);
  // Writing a file into it creates the out folder; the command does not make missing folders, as
  // the last listing of this test shows.
  files.write("out/placeholder", "");
  const std::string written = files.path("out/amp.lst");
  const std::string appended = files.path("appended.lst");
  std::ofstream(appended) << "before\n";
  EXPECT_EQ(command("Listing /icap /fileName " + quoted(written)), 0);
  EXPECT_EQ(console, "");
  // The raw file is named after the listing file, without its folder: out/amp.lst gives amp.raw,
  // where a listing to the console gives design.raw.
  EXPECT_NE(contents(written).find("\nWRITE amp.raw\n.ENDC\n"), std::string::npos) << contents(written);
  EXPECT_EQ(command("Listing /errors /fileName " + quoted(written) + " /append " + quoted(appended)), 0);
  EXPECT_EQ(contents(appended), "before\nThere are no current simulation errors\n") << "/append wins";
  EXPECT_EQ(command("Listing /errors /fileName " + quoted(files.path("no/such/folder/x.lst"))), 0);
  EXPECT_EQ(console, "There are no current simulation errors\n") << "a file that does not open: standard output";
}

TEST_F(ListingCommands, ErrorsListing) {
  // Q1 has one node, too few for a transistor, so the run returns 1. runNetlist demands 0 and
  // cannot be used; the listing has to find the errors of the failed run.
  const std::string netlist = files.write("bad.cir", "bad\nV1 in 0 1\nR1 in 0 1k\nQ1 in\n.op\n");
  EXPECT_EQ(command("Run /nolist " + quoted(netlist)), 1);
  EXPECT_EQ(command("Listing /errors"), 0);
  EXPECT_NE(console.find("*** ERROR *** "), std::string::npos) << console;
  EXPECT_EQ(console.find("There are no current simulation errors"), std::string::npos);
}

TEST_F(ListingCommands, SaveRhsWritesTheNodeValues) {
  EXPECT_EQ(command("SaveRhs " + quoted(files.path("none.rhs"))), 1);
  EXPECT_EQ(messages.text(), "No circuit has been loaded.");
  // The divider gives 10 V * 3k / (1k + 3k) = 7.5 V at mid.
  runNetlist("divider", "divider\nV1 in 0 10\nR1 in mid 1k\nR2 mid 0 3k\n.op\n");
  const std::string rhs = files.path("divider.rhs");
  EXPECT_EQ(command("SaveRhs /nodeset " + quoted(rhs)), 0) << messages.text();
  EXPECT_EQ(contents(rhs), ".nodeset\n+v(in)=10\n+v(mid)=7.5\n");
  const std::string missing = files.path("no/such/folder/x.rhs");
  EXPECT_EQ(command("SaveRhs " + quoted(missing)), 0) << "a file that cannot be opened is reported, no more";
  EXPECT_EQ(messages.text().rfind("Cannot open file '" + missing + "' for writing: ", 0), 0u) << messages.text();
}

TEST_F(ListingCommands, UsageAnswers) {
  // Asking for help returns 1 just as bad arguments do; the first words of the message tell the
  // two apart.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"Listing ?", "Usage:\nListing [/error] [/filename <filename>] [/append <filename>] [/anno]"},
      {"Listing /fileName", "Bad arguments to command. Correct usage:\nListing [/error]"},
      {"SaveRhs", "Bad arguments to command. Correct usage:\nSaveRhs [/nodeset] <filename>"},
      {"SaveRhs ?", "Usage:\nSaveRhs [/nodeset] <filename>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command(c.line), 1) << c.line;
    EXPECT_EQ(messages.text().substr(0, std::string(c.message).size()), c.message) << c.line;
  }
}

TEST_F(ListingCommands, ImportedModelsOfANetlist) {
  // Two models in the library and one in use: dslow must not show up in the import.
  const std::string library = files.write("parts.lib", "* parts\n.model dfast D(is=1e-14 rs=2)\n.model dslow D(is=1e-12)\n");
  const std::string text = "diodes\n.lib parts.lib\nV1 a 0 1\nD1 a 0 dfast\n.op\n";
  const std::string netlist = files.write("diodes.cir", text);
  const std::string models = files.path("models.txt");
  EXPECT_EQ(command("WriteImportedModels " + quoted(netlist) + " " + quoted(models)), 0) << messages.text();
  const std::string imported = "** Imported from: " + library + "\n.model dfast D(is=1e-14 rs=2)\n\n";
  EXPECT_EQ(contents(models), imported);
  // The same output file is used again, so the exact comparison also shows that it is replaced and
  // not appended to.
  EXPECT_EQ(command("WriteImportedModels /include " + quoted(netlist) + " " + quoted(models)), 0);
  EXPECT_EQ(contents(models), text + imported) << "the netlist, then its imports";

  const std::string missing = files.path("missing.cir");
  const std::string broken = files.write("broken.cir", "broken\nD1 a 0 dnone\n.op\n");
  const struct {
    std::string line;
    std::string message;
  } failures[] = {
      {"WriteImportedModels " + quoted(netlist), "Bad arguments to command. Correct usage:\nWriteImportedModels "
                                                 "[/include] <netlist> <filename>"},
      {"WriteImportedModels ?", "Bad arguments to command. Correct usage:"},
      {"WriteImportedModels " + quoted(netlist) + " " + quoted(files.path("no/folder/m.txt")),
       "Cannot open file '" + files.path("no/folder/m.txt") + "' for writing: "},
      {"WriteImportedModels /include " + quoted(missing) + " " + quoted(models),
       "Cannot open file '" + missing + "' for reading: "},
      {"WriteImportedModels " + quoted(broken) + " " + quoted(models), ""},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(command(f.line), 1) << f.line;
    EXPECT_EQ(messages.text().substr(0, f.message.size()), f.message) << f.line;
  }
  // Marks a simulation as running without starting one. It comes last because the command, which
  // succeeded above with these arguments, is refused from here on.
  createCurrentSimulation(RunRequest())->inProgress = true;
  EXPECT_EQ(command("WriteImportedModels " + quoted(netlist) + " " + quoted(models)), 1);
  EXPECT_EQ(messages.text(), "There is a run currently in progress.\nYou must complete it or delete it with "
                             "'Reset' command\nbefore model import can be accomplished");
}

int windowRaises = 0;

class RaisedStatus : public SimulatorStatusInterface {
public:
  void raiseWindow() override { ++windowRaises; }
};

SimulatorStatusInterface* makeRaisedStatus(const YString&) { return new RaisedStatus; }

TEST_F(ListingCommands, ShowSimulatorWindowRaisesTheStatusWindow) {
  {
    // The maker has to be registered for kind 0 before a status object of that kind is created;
    // the registration object lives as long as this block.
    const StatusObjectMakerRegistration window(0, makeRaisedStatus);
    createStatusObject(0, YString());
    EXPECT_EQ(command("ShowSimulatorWindow"), 0);
    EXPECT_EQ(windowRaises, 1);
  }
  createStatusObject(-1, YString()); // an inert one again
  EXPECT_EQ(command("ShowSimulatorWindow"), 0);
  // The count stays at 1: with the inert object the command still succeeds but raises nothing.
  EXPECT_EQ(windowRaises, 1);
}

} // namespace listing_commands_test
