// The input-deck listing, the expanded input deck, the message report and the
// error state of a deck, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "reader/tests/support/CircuitRecord.h"
#include "reader/tests/support/DeckFixture.h"
#include "reader/tests/support/MemoryFile.h"

namespace {

// The heading as it must appear byte for byte. The form feed and newline that may precede it are
// not part of the constant, because not every output starts with them.
const std::string kInputDeckBox = "********************************************************************************\n"
                                  "*                                                                              *\n"
                                  "*                                  Input Deck                                  *\n"
                                  "*                                                                              *\n"
                                  "********************************************************************************\n";
// Same frame for the expanded listing. It follows a form feed in the shared listing file but
// stands at the very start of a file of its own.
const std::string kExpandedBox = "********************************************************************************\n"
                                 "*                                                                              *\n"
                                 "*                             Expanded input deck                              *\n"
                                 "*                                                                              *\n"
                                 "********************************************************************************\n";

class DeckListing : public DeckFixture {};

// Lists one deck under three sets of flags. The netlist mixes a good line, a failed include, a
// device without enough nodes and an analysis line, because the forms treat these differently.
TEST_F(DeckListing, InputDeckInItsForms) {
  readAndFinish("Title line\nR1 a 0 1k\n.inc missing.inc\nR2 a\n.tran 1u\n");
  {
    MemoryFile out;
    // This form has the heading but no title, turns the .inc line into a comment and keeps the
    // analysis line. A line with a message is followed by the message and a blank line.
    deck.listInputDeck(out.file(), ListingFlags(2));
    EXPECT_EQ(out.text(), "\f\n" + kInputDeckBox + "\n" +
                              "R1 a 0 1k\n"
                              "* .inc missing.inc\n*** ERROR *** Cannot open 'missing.inc' in .INC control\n\n"
                              "R2 a\n*** ERROR *** Missing nodes. This device has 2 terminals\n\n"
                              ".tran 1u\n");
  }
  {
    MemoryFile out;
    deck.listInputDeck(out.file(), ListingFlags(1 | 4 | 16));
    const std::string path = files.path("netlist.cir");
    EXPECT_EQ(out.text(), "Title line\n"
                          "R1 a 0 1k ;" + path + "(2)\n"
                          ".inc missing.inc ;" + path + "(3)\n*** ERROR *** Cannot open 'missing.inc' in .INC control\n\n"
                          "R2 a ;" + path + "(4)\n*** ERROR *** Missing nodes. This device has 2 terminals\n\n");
  }
  MemoryFile out;
  deck.listInputDeck(out.file(), ListingFlags(4 | 8));
  // rfind with position 0 tests for a prefix: just the start of the listing is compared, and its
  // remainder is not fixed here.
  EXPECT_EQ(out.text().rfind("R1 a 0 1k\n", 0), 0u) << "neither heading nor title";
}

// Nothing has been read, so even the heading that these flags otherwise produce is left out.
TEST_F(DeckListing, EmptyDeckListsNothing) {
  MemoryFile out;
  deck.listInputDeck(out.file(), ListingFlags(2));
  EXPECT_EQ(out.text(), "");
}

TEST_F(DeckListing, MessageReportAndErrorState) {
  // The .options line inside the subcircuit gives no warning here, as WarnSubControls has not been
  // set in this test. R2 is the sixth line counting the title, hence the (6) in the report.
  readAndFinish("t\nR1 a 0 1k\n.subckt s a\n.options x=1\n.ends\nR2 a\n");
  MemoryFile out;
  EXPECT_TRUE(deck.printMessages(out.file()));
  // The report names the file without its directory, unlike the listing, which prints the full
  // path.
  EXPECT_EQ(out.text(), "netlist.cir (6): R2 a\n*** ERROR *** Missing nodes. This device has 2 terminals\n\n");
  EXPECT_TRUE(deck.hasErrors());
  EXPECT_FALSE(deck.hasWarnings());
}

TEST_F(DeckListing, WarningsOnlyAndDeckMessages) {
  // Must be set before the netlist is read, because the warning is attached to the line during
  // reading.
  sp_SetUserOption("WarnSubControls", "true");
  readAndFinish("t\n.subckt s a\n.options x=1\n.ends\n");
  EXPECT_TRUE(deck.hasWarnings());
  EXPECT_FALSE(deck.hasErrors());
  // A message on the deck itself counts as an error, even though the lines hold nothing worse than
  // a warning. In the report it follows the messages of the lines.
  deck.messages.push_back("deck-level problem");
  EXPECT_TRUE(deck.hasErrors());
  MemoryFile out;
  EXPECT_TRUE(deck.printMessages(out.file()));
  EXPECT_EQ(out.text(), "netlist.cir (3): .options x=1\n*** Warning *** Unexpected dot control in subcircuit\n\n"
                        "deck-level problem\n");
}

// A deck whose only problem is a deck-level message: an error, but no line reports.
TEST_F(DeckListing, DeckMessageAloneIsAnErrorWithoutLineReports) {
  readAndFinish("t\n.var x\n");
  EXPECT_TRUE(deck.hasErrors());
  MemoryFile out;
  // The result tells whether a line had something to report; the deck's own message is written to
  // the file although the function returns false.
  EXPECT_FALSE(deck.printMessages(out.file()));
  EXPECT_EQ(out.text(), "Errors found during netlist preprocessing:\n"
                        "Line 2: .var needs one or more name=value definitions\n");
}

// Adds a recording circuit on which a test can set the options that entry asks for. circ is built
// from record.circuit, so record must be declared first.
class ExpandedListing : public DeckListing {
protected:
  CircuitRecord record;
  RecordingCirc circ{entry.log, record.circuit};
};

TEST_F(ExpandedListing, WrittenAfterTheOptionLinesWhenExpandIsSet) {
  // The expected listing shows the result of expansion: the definition of amp is gone, the call X1
  // remains as a comment, and below it stands X1.R2 with the formal node x replaced by a.
  readAndFinish("t\n.options expand=1\n.param p=2\nR1 a 0 {p}\n.subckt amp x\nR2 x 0 1\n.ends\nX1 a amp\n");
  // The option is set on the recording circuit directly; the .options line in the netlist does not
  // do it for this fake.
  circ.boolOptions = {"Expand"};
  MemoryFile list;
  deck.enter(circ, list.file(), YString());
  EXPECT_EQ(list.text(), "\f\n" + kExpandedBox +
                             ".param p 2\n"
                             "R1 a 0 {p}\n"
                             "* X1 a amp\n"
                             "X1.R2 a 0 1\n");
}

// Enters one deck twice into the same circuit: first without the option, then with Expand and a
// file name. The shared listing must stay empty both times.
TEST_F(ExpandedListing, ToItsOwnFileOrNotAtAll) {
  readAndFinish("t\nR1 a 0 1\n");
  MemoryFile list;
  deck.enter(circ, list.file(), YString());
  EXPECT_EQ(list.text(), "") << "without the option Expand";
  circ.boolOptions = {"Expand"};
  const std::string file = files.path("expanded.txt");
  circ.stringOptions = {{"ExpandFile", file}};
  deck.enter(circ, list.file(), YString());
  EXPECT_EQ(list.text(), "");
  std::ifstream in(file);
  std::stringstream content;
  // Reads the whole file at once, so the comparison below also covers line ends and anything
  // written after the last line.
  content << in.rdbuf();
  EXPECT_EQ(content.str(), kExpandedBox + "R1 a 0 1\n");
}

} // namespace
