// A deck that keeps only its reported lines once entered: the reports the
// rest of a run reads (messages, error state, analysis lines) come out as
// they did with every line kept.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "reader/tests/support/DeckFixture.h"
#include "reader/tests/support/MemoryFile.h"

namespace {

// Snapshot of what a deck reports, taken once before and once after keepReportedLinesOnly() and
// compared whole. The defaulted operator== covers the members declared here, so a member added
// later joins the comparison without more code.
struct Reports {
  std::string messages;
  bool anyMessages = false;
  bool errors = false;
  bool warnings = false;
  std::vector<std::string> analysisLines;
  int analysisCount = 0;
  std::string analysisCard;

  bool operator==(const Reports&) const = default;
};

class DeckRelease : public DeckFixture {
protected:
  // Analysis lines are stored as texts, not as the pointers the deck hands out, because the
  // earlier snapshot must still be readable after the deck has dropped lines.
  Reports reports() {
    Reports out;
    MemoryFile file;
    out.anyMessages = deck.printMessages(file.file());
    out.messages = file.text();
    out.errors = deck.hasErrors();
    out.warnings = deck.hasWarnings();
    std::vector<NetlistLine*> lines;
    deck.getAnalysisLines(lines);
    out.analysisLines = texts(lines);
    out.analysisCount = deck.countAnalysisLines();
    out.analysisCard = deck.getAnalysisCardText().str();
    return out;
  }
};

struct ReleaseCase {
  const char* name;
  std::string netlist;
  std::vector<std::string> keptLines; // the listed lines left, in reading order

  friend void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.name; }
};

// Stands above kReleaseCases because globals of one source file are initialised in order, and the
// table copies this text.
const std::string kLongName(300, 'n');

// A kept line with a message reads "text | message". In ErrorOnAContinuedLine, R1 is complete once
// joined and is dropped, while the bare "+" leaves R2 a trailing blank, hence two blanks before
// the bar.
const ReleaseCase kReleaseCases[] = {
    {"NoMessages", "t\nR1 a 0 1k\nR2 a 0 2k\n.op\n", {".op"}},
    {"EmptyLinesAndComments", "t\n\n* note\n\nR1 a 0 1k\n\n.tran 1u 1m\n", {".tran 1u 1m"}},
    {"WarningInASubcircuit",
     "t\n.subckt s a\n.options x=1\nR1 a 0 1\n.ends\nX1 n s\n.op\n",
     {".options x=1 | *** Warning *** Unexpected dot control in subcircuit", ".op"}},
    {"ErrorOnALongLine",
     "t\nR1 a 0 1\nR2 " + kLongName + "\n.dc V1 0 1 0.1\n",
     {"R2 " + kLongName + " | *** ERROR *** Missing nodes. This device has 2 terminals", ".dc V1 0 1 0.1"}},
    {"ErrorOnAContinuedLine",
     "t\nR1 a\n+ 0\n+ 1k\nR2 b\n+\n.ac dec 10 1 1k\n",
     {"R2 b  | *** ERROR *** Missing nodes. This device has 2 terminals", ".ac dec 10 1 1k"}},
    {"SeveralAnalyses", "t\nR1 a 0 1\n.op\n.tran 1u 1m\n", {".op", ".tran 1u 1m"}},
};

class DeckReleaseCases : public DeckRelease, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(DeckReleaseCases, ReportsUnchangedWithOnlyReportedLinesKept) {
  // Goes before the read: the WarningInASubcircuit row expects the warning that reading puts on
  // ".options x=1".
  sp_SetUserOption("WarnSubControls", "true");
  readAndFinish(GetParam().netlist);
  const Reports before = reports();
  deck.keepReportedLinesOnly();
  EXPECT_EQ(listed(), GetParam().keptLines);
  EXPECT_TRUE(deck.topLines.empty());
  EXPECT_EQ(deck.allLines.size(), GetParam().keptLines.size());
  const Reports after = reports();
  EXPECT_TRUE(after == before) << "messages after:\n" << after.messages << "\nbefore:\n" << before.messages;
  // Bodies must be empty even where one of their lines is kept, as in WarningInASubcircuit, whose
  // .options line stays listed.
  for (const SubcktDefRef& ref : deck.topScope->subcktRefs)
    EXPECT_TRUE(ref.getLines()->empty()) << "no body points at a dropped line";
}

// The row names become test names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Lines, DeckReleaseCases, ::testing::ValuesIn(kReleaseCases),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

} // namespace
