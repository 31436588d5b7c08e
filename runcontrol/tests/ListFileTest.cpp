// The list file of a run and the verdicts: its boxes and sections in order
// for two analyses, and the runs that end with errors.
#include <string>

#include "runcontrol/tests/support/RunFixture.h"

namespace {

using ListFile = RunFixture;

// Positions of the texts, in order; npos for a text missing after the one before.
std::vector<std::size_t> positions(const std::string& text, const std::vector<std::string>& parts) {
  // One entry comes back for each part, so an index in the result matches the index in parts. Each
  // search starts past the end of the previous match, which lets the same text be listed twice and
  // stand for two successive occurrences.
  std::vector<std::size_t> out;
  std::size_t from = 0;
  for (const std::string& part : parts) {
    const std::size_t at = text.find(part, from);
    out.push_back(at);
    // A missing part leaves the start where it was, so the parts after it are still looked for
    // from the last match and one gap does not make the rest fail.
    if (at != std::string::npos)
      from = at + part.size();
  }
  return out;
}

std::size_t count(const std::string& text, const std::string& part) {
  // Matches may overlap, because the search resumes one character after each hit: "aa" is counted
  // twice in "aaa".
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

TEST_F(ListFile, TwoAnalysesInOrder) {
  RunRequest request = requestFor("two", "two analyses\n"
                                         "V1 in 0 1\n"
                                         "R1 in out 1k\n"
                                         "C1 out 0 1u\n"
                                         ".op\n"
                                         ".tran 0.1m 1m\n");
  // Two analyses cannot share a data file named by the user; with one set the run ends in an
  // error, as the "twofile" case of FailedRuns shows.
  request.dataFile = YString();
  ASSERT_EQ(run(request), 0) << messages.text() << console;
  const std::string list = listFile("two");
  // The order of this list is the assertion. "Analysis statistics" stands once after each analysis
  // card, and the second entry can only match behind the .tran card.
  const std::vector<std::string> parts = {"TITLE:   two analyses",
                                          "NETLIST: " + request.netlistPath.str(),
                                          "Input Deck",
                                          "R1 in out 1k",
                                          "\f\n",
                                          "Starting DC Operating point",
                                          "Analysis card: .op",
                                          "\n\fAnalysis statistics\n===================\n\n",
                                          "Nominal temperature = 27\n",
                                          "Number of write buffer faults = ",
                                          "Starting Transient analysis at ",
                                          "Analysis card: .tran 0.1m 1m",
                                          "Analysis statistics",
                                          "\nRun statistics\n==============\n\n",
                                          "Netlist read in time = ",
                                          "Total run time = ",
                                          " seconds\nAnalysis concluded "};
  const std::vector<std::size_t> at = positions(list, parts);
  for (std::size_t i = 0; i < parts.size(); ++i)
    EXPECT_NE(at[i], std::string::npos) << "missing or out of order: " << parts[i];
  EXPECT_EQ(count(list, "Input Deck"), 1u) << "the deck is listed at the first build only";
  EXPECT_EQ(count(list, "EVT nodes"), 0u) << "no event-driven nodes";
  // The 81 characters are 80 asterisks and the line end, so a wider box fails as well as a
  // narrower one.
  EXPECT_EQ(list.substr(0, 81), std::string(80, '*') + "\n") << "a short title keeps the box 80 wide";
  EXPECT_EQ(console, "");
  EXPECT_EQ(getCurrentSimulation()->getRunState(), StateComplete);
}

TEST_F(ListFile, LongTitleWidensTheHeaderBox) {
  // "TITLE:   " takes 9 characters, so this title makes a line of 109; with 7 more the box is 116
  // wide, and the 117th character compared below is the line end.
  const std::string title(100, 't');
  RunRequest request = requestFor("wide", title + "\nV1 in 0 1\nR1 in 0 1k\n.op\n");
  ASSERT_EQ(run(request), 0) << messages.text() << console;
  EXPECT_EQ(listFile("wide").substr(0, 117), std::string(116, '*') + "\n") << "109 characters plus 7";
}

// Runs that cannot complete: the message in the list file and on the
// console, the verdict, the state, and a failed result.
TEST_F(ListFile, FailedRuns) {
  // The first netlist never names node 0, the second has no analysis line, and the third has two
  // analyses while keeping its data file. Only the first is a netlist error; the others end in
  // StateSimErrors.
  struct Case {
    const char* name;
    const char* netlist;
    bool userDataFile;
    const char* message;
    const char* verdict;
    int state;
  } cases[] = {
      {"floating", "floating\nV1 a b 1\nR1 a b 1k\n.op\n", false, "*** ERROR *** No ground connection found",
       "There are errors in the circuit. Simulation aborted", StateNetlistErrors},
      {"none", "no analysis\nV1 a 0 1\nR1 a 0 1k\n", false, "*** ERROR *** No analysis has been specified",
       "Errors found during the run. Simulation aborted", StateSimErrors},
      {"twofile", "two with a data file\nV1 a 0 1\nR1 a 0 1k\n.op\n.tran 1m 2m\n", true,
       "*** ERROR *** User datafile may only be specified if a single analysis is defined",
       "Errors found during the run. Simulation aborted", StateSimErrors},
  };
  for (const Case& c : cases) {
    RunRequest request = requestFor(c.name, c.netlist);
    // Cleared for the other cases so that the data file cannot be what makes them fail.
    if (!c.userDataFile)
      request.dataFile = YString();
    EXPECT_EQ(run(request), 1) << c.name;
    // The line ends on both sides require the verdict to stand on a line of its own.
    EXPECT_NE(console.find(std::string("\n") + c.verdict + "\n"), std::string::npos) << c.name << ": " << console;
    EXPECT_NE(console.find(c.message), std::string::npos) << c.name << ": " << console;
    EXPECT_EQ(getCurrentSimulation()->getRunState(), c.state) << c.name;
    const std::string list = listFile(c.name);
    EXPECT_NE(list.find("Run statistics"), std::string::npos) << c.name;
    // For the two StateSimErrors cases the message is checked on the console alone.
    if (c.state == StateNetlistErrors) {
      EXPECT_NE(list.find(c.message), std::string::npos) << c.name;
    }
  }
}

// An unknown option does not fail the run: the result stays 0 and only the state and verdict
// change. The console is compared whole, so it must hold the verdict without the warning's text,
// which is looked for in the list file.
TEST_F(ListFile, WarningsGiveTheirVerdict) {
  RunRequest request = requestFor("warned", "warned\nV1 a 0 1\nR1 a 0 1k\n.options nosuchoption=1\n.op\n");
  EXPECT_EQ(run(request), 0) << messages.text();
  EXPECT_EQ(getCurrentSimulation()->getRunState(), StateWarnings);
  EXPECT_EQ(console, "\nThere are warnings. See list file for details\n");
  EXPECT_NE(listFile("warned").find("Unrecognised option 'nosuchoption'"), std::string::npos);
}

TEST_F(ListFile, NoListFileStillGivesTheVerdict) {
  // No node 0 here either, so the run fails and has a verdict to give.
  RunRequest request = requestFor("nolist", "floating\nV1 a b 1\nR1 a b 1k\n.op\n");
  request.listFile = YString();
  EXPECT_EQ(run(request), 1);
  EXPECT_NE(console.find("There are errors in the circuit. Simulation aborted"), std::string::npos);
  EXPECT_TRUE(listFile("nolist").empty());
}

TEST_F(ListFile, SimulationMessagesAreWrittenNewestFirst) {
  // No run is needed; the messages are put straight into a new simulation made from a default
  // request.
  Simulation* simulation = createCurrentSimulation(RunRequest());
  for (const char* text : {"A", "B", "C"})
    simulation->addError(text);
  simulation->addWarning("W");
  // The print methods write to the stream they are given, so the capture has to begin before they
  // are called.
  testing::internal::CaptureStdout();
  simulation->printErrors(stdout);
  simulation->printWarnings(stdout);
  // The blank line comes once before each group, not before each message.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n*** ERROR *** C\n*** ERROR *** B\n*** ERROR *** A\n\n*** WARNING *** W\n");
}

} // namespace
