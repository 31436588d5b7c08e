// .print lines read and entered into a real circuit description: the print
// requests (expression and display text) per analysis, the vectors kept,
// the expanded listing and the messages of bad lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "reader/tests/support/ReadEnterFixture.h"

namespace {

using Strings = std::vector<std::string>;

// One table row: the test below enters `line` into a circuit and compares the four results with
// the fields after it. An empty list is a real expectation, namely that nothing was requested,
// kept or listed.
struct PrintCase {
  const char* line;
  // Selects which analysis is asked for its requests: the rows pair TRAN with 0, DC with 1, OP
  // with 2, AC with 3, NOISE with 4 and TF with 6. The row without an analysis word asks for 0.
  std::int32_t analysisId;
  Strings requests; // "expression | display text"
  Strings kept;     // sorted
  Strings expanded; // .print lines of the expanded listing
  const char* message;
};

// Lets GoogleTest show a failing row as its netlist line instead of a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const PrintCase& c) { return out << c.line; }

const char* const kFunctionNotForAc = "*** ERROR *** Function 'I' cannot be used for AC analysis in .PRINT control";
const char* const kFunctionNotForTf = "*** ERROR *** Function 'V' cannot be used for TF analysis in .PRINT control";
const char* const kInvalidAnalysis = "*** ERROR *** Invalid or missing analysis type in .PRINT control";
const char* const kBadSyntax = "*** ERROR *** Bad syntax in .PRINT control";

// A faulty item does not undo the items before it: `V(a) V(b` still requests and keeps a. The
// listing differs by fault: bad syntax lists the line up to the fault, while an unknown function
// such as XYZ leaves no listed line.
const PrintCase kCases[] = {
    {".print TRAN V(out) I(R1)", 0, {"out | V(out)", "R1#p | I(R1#p)"}, {"R1#p", "out"}, {".print TRAN out R1#p"}, ""},
    {".print AC VDB(out) IP(R1)", 3, {"dB(out) | VDB(out)", "Phase(R1#p) | IP(R1#p)"}, {"R1#p", "out"},
     {".print AC out R1#p"}, ""},
    {".print AC V(a,b)", 3, {"Mag(a-b) | V(a,b)"}, {"a", "b"}, {".print AC {a-b}"}, ""},
    {".print ac IG(Q1) IB(Q1)", 3, {"GroupDelay(Q1#p) | IG(Q1#p)", "Mag(Q1#b) | IB(Q1#b)"}, {"Q1#b", "Q1#p"},
     {".print ac Q1#p Q1#b"}, ""},
    {".print NOISE DB(onoise)", 4, {"dB(onoise) | DB(onoise)"}, {"onoise"}, {".print NOISE onoise"}, ""},
    {".print DC I(R1) IC(Q1)", 1, {"R1#p | I(R1#p)", "Q1#c | IC(Q1#c)"}, {"Q1#c", "R1#p"},
     {".print DC R1#p Q1#c"}, ""},
    {".print AC I(R1)", 3, {}, {}, {}, kFunctionNotForAc},
    {".print TRAN v(a) XYZ(a)", 0, {"a | v(a)"}, {"a"}, {},
     "*** ERROR *** Unknown function 'XYZ' in .PRINT control"},
    {".print TF V(a)", 6, {}, {}, {}, kFunctionNotForTf},
    {".print OP V(a)", 2, {}, {}, {}, kInvalidAnalysis},
    {".print V(a)", 0, {}, {}, {}, kInvalidAnalysis},
    {".print TRAN I(a,b) V(c)", 0, {}, {}, {".print TRAN"}, kBadSyntax},
    {".print TRAN V(a) V(b", 0, {"a | V(a)"}, {"a"}, {".print TRAN a"}, kBadSyntax},
    {".print TRAN V()", 0, {}, {}, {".print TRAN"}, kBadSyntax},
    {".print TRAN V(1)", 0, {":1 | V(1)"}, {"1"}, {".print TRAN :1"}, ""},
    {".print TRAN V(a-b)", 0, {"Vec('a-b') | V(a-b)"}, {"a-b"}, {".print TRAN Vec('a-b')"}, ""},
    {".print TRAN v(a) <x-1>", 0, {"a | v(a)", "Vec('x-1') | x-1"}, {"a"}, {".print TRAN a Vec('x-1')"}, ""},
    {".print TRAN {v(a)*2}", 0, {"v(a)*(2) | v(a)*(2)"}, {}, {".print TRAN v(a)*(2)"}, ""},
};

class PrintEntry : public ReadEnterFixture {
protected:
  Strings requests(std::int32_t analysisId) const {
    std::list<PrintValue> values;
    circ->getPrintValues(analysisId, values);
    Strings out;
    for (const PrintValue& value : values)
      out.push_back(value.expression.str() + " | " + value.name.str());
    return out;
  }

  // Sorted so that the tests do not depend on the order of the keep list. The sort is by byte,
  // capitals before small letters, so expected lists must be written as {"R1#p", "out"}.
  Strings kept() const {
    Strings out(circ->keepList().patterns().begin(), circ->keepList().patterns().end());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Looks for ".print" in small letters at the very start of the text. The fallback text differs
  // from each expected message, so a line that was lost fails even the rows that expect "".
  std::string lineMessage() const {
    for (const NetlistLine* line : deck.listedLines)
      if (line->text.str().rfind(".print", 0) == 0)
        return line->messages.str();
    return "(no .print line)";
  }
};

class PrintLines : public PrintEntry, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintLines, RequestsKeepsListingAndMessage) {
  const PrintCase& c = GetParam();
  readAndEnter(std::string("print\n.options expand\n") + c.line + "\n");
  EXPECT_EQ(requests(c.analysisId), c.requests);
  EXPECT_EQ(kept(), c.kept);
  EXPECT_EQ(expandedLines(".print"), c.expanded);
  EXPECT_EQ(lineMessage(), c.message);
}

// Makes one test per row, numbered from 0 in the order of the table.
INSTANTIATE_TEST_SUITE_P(Table, PrintLines, ::testing::ValuesIn(kCases));

// Inside an instance the names are those of the flat circuit: a pin is the
// node of the call, a local node takes the instance path.
TEST_F(PrintEntry, NamesInsideAnInstanceAreMapped) {
  // X1 connects p to a, so V(p) becomes V(a); n has no pin and becomes X1.n. The difference
  // v(n)-v(p) comes out as the two-node form v(X1.n,a).
  readAndEnter("print\n.options expand\n.subckt s p\n.print TRAN V(p) V(n) I(R1) {v(n)-v(p)}\nR1 p n 1k\n.ends\nX1 a s\n");
  EXPECT_EQ(requests(0),
            (Strings{"a | V(a)", "X1.n | V(X1.n)", "X1.R1#p | I(X1.R1#p)", "v(X1.n,a) | v(X1.n,a)"}));
  EXPECT_EQ(kept(), (Strings{"X1.R1#p", "X1.n", "a"}));
}

} // namespace
