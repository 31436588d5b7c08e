// LAPLACE and FREQ sources: the line each becomes, the generated model and
// instance lines, the model it refers to, and the missing-part messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/deck/ReadHandlers.h"
#include "reader/tests/support/DeckFixture.h"

namespace laplacerewritetest {

// Each case pairs a source line with what the reader should make of it. A transfer function that
// can be written as a ratio of polynomials in s becomes an s_xfer model with an A device, and the
// source line stays with zeros as its controls. Any other function, and every FREQ table here,
// turns the line itself into a U device that refers to a generated Laplace model. The check method
// runs one line through the handler and compares both the line and the generated definition; two
// further tests cover failed conversions and the reading of a whole netlist.
struct LaplaceCase {
  const char* input;
  const char* text; // the line after rewriting
  LineKind kind;
  const char* model; // the model the line refers to
  std::vector<std::string> generated;
};

class LaplaceRewrite : public DeckFixture {
protected:
  void check(const LaplaceCase& c) {
    SCOPED_TRACE(c.input);
    // One deck serves all the rows, so definitions left from the row before would break the count
    // below.
    deck.generatedDefinitions.clear();
    NetlistLine line(c.input);
    // Line number and path are set by hand to values that can be recognised in the generated
    // definition, which must take over both.
    line.lineNumber = 7;
    line.fullPath = "/x/filter.cir";
    bool needsPreprocessing = false;
    readVoltageControlledSourceLine(deck, line, nullptr, needsPreprocessing);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.messages, "");
    EXPECT_EQ(line.minTerminals, 4);
    EXPECT_EQ(line.maxTerminals, 4);
    EXPECT_EQ(line.getDialect(), dialectPSpice);
    // An empty name stands for a line without model references, so the s_xfer rows also check that
    // the line refers to no model.
    EXPECT_EQ(line.modelRefs.empty() ? std::string() : line.modelRefs.front().getName().str(), c.model);
    // All generated lines of one source belong to a single definition. The check must stop the
    // method here, because the first element is used next.
    ASSERT_EQ(deck.generatedDefinitions.size(), 1u);
    const GeneratedDefinition& definition = *deck.generatedDefinitions.front();
    EXPECT_EQ(definition.lineNumber, 7);
    EXPECT_EQ(definition.fullPath, "/x/filter.cir");
    std::vector<std::string> lines;
    for (const YString& generated : definition.lines)
      lines.push_back(generated.str());
    EXPECT_EQ(lines, c.generated);
  }
};

// In the FREQ rows the keywords choose the table name: MAG adds M, RAD adds R, both give MR, and
// DB and DEG add nothing. R_I gives RI even when MAG follows it. The points are joined into one
// flat list whether commas or blanks separate them. DELAY is passed on to the model, while the
// words extra 3 are dropped.
TEST_F(LaplaceRewrite, LaplaceAndFreqLinesAndTheirGeneratedText) {
  // A plain V(in) or V(x,y) gives the control nodes directly. Any other input, such as V(in)*2,
  // needs a helper: a G source drives that many amperes into E1#internal, and the 1 ohm resistor
  // there turns them into the same number of volts. Polynomials are collected by power of s, so
  // s*s*1m + 2*s has 2 for s and 0.001 for s^2, and its missing constant term becomes 1e-11. An E
  // source has a voltage output, %vd or VOLTAGE_MODE=1, and a G source a current output, %id or
  // VOLTAGE_MODE=0.
  const LaplaceCase cases[] = {
      {"E1 out 0 LAPLACE {V(in)} = {1/(1+s)}",
       "E1 out 0 0 0 0",
       lkDeviceG,
       "",
       {".model PSPICE_LAPLACE$E1 s_xfer laplace=\"1/(1+s)\" ", "A$E1 %vd in 0 %vd out 0 PSPICE_LAPLACE$E1"}},
      {"G1 a b LAPLACE {V(x,y)} {1/s}",
       "G1 a b 0 0 0",
       lkDeviceG,
       "",
       {".model PSPICE_LAPLACE$G1 s_xfer laplace=\"(1)/(1e-11+s*(1))\" ",
        "A$G1 %vd x y %id a b PSPICE_LAPLACE$G1"}},
      {"E2 out 0 LAPLACE {V(in)} {(s*2+s^3*4)/(s*s*1m + 2*s)}",
       "E2 out 0 0 0 0",
       lkDeviceG,
       "",
       {".model PSPICE_LAPLACE$E2 s_xfer laplace=\"(0+s*(2)+s^3*(4))/(1e-11+s*(2)+s^2*(0.001))\" ",
        "A$E2 %vd in 0 %vd out 0 PSPICE_LAPLACE$E2"}},
      {"E1 out 0 LAPLACE {V(in)*2} {1/(1+s)}",
       "E1 out 0 0 0 0",
       lkDeviceG,
       "",
       {".model PSPICE_LAPLACE$E1 s_xfer laplace=\"1/(1+s)\" ", "G$PSPICE_LAPLACE$E1 0 E1#internal VALUE={V(in)*2}",
        "R$PSPICE_LAPLACE$E1 E1#internal 0 1", "A$E1 %vd E1#internal 0 %vd out 0 PSPICE_LAPLACE$E1"}},
      // An expression the parser does not take becomes a Laplace model.
      {"G3 a 0 LAPLACE {V(in)} {exp(-s*1n)/(1+s)}",
       "U$G3 a 0 in 0 PSPICE_LAPLACE$G3 VOLTAGE_MODE=0",
       lkDeviceU,
       "PSPICE_LAPLACE$G3",
       {".model PSPICE_LAPLACE$G3 Laplace EXPR=\"exp(-s*1n)/(1+s)\" PSPICE_COMPAT=1.0"}},
      {"E1 out 0 FREQ {V(in)} = MAG RAD (0,0,0) (1k,-3,-45) DELAY=1n",
       "U$E1 out 0 in 0 PSPICE_LAPLACE$E1 VOLTAGE_MODE=1",
       lkDeviceU,
       "PSPICE_LAPLACE$E1",
       {".model PSPICE_LAPLACE$E1 Laplace EXPR=\"TABLE_MR(0,0,0,1k,-3,-45)\" PSPICE_COMPAT=1.0 DELAY=1n"}},
      {"G2 a b FREQ {V(c)+V(d)} R_I MAG (0 1 0) (1meg 0.5 -0.5) extra 3",
       "U$G2 a b G2#internal 0 PSPICE_LAPLACE$G2 VOLTAGE_MODE=0",
       lkDeviceU,
       "PSPICE_LAPLACE$G2",
       {".model PSPICE_LAPLACE$G2 Laplace EXPR=\"TABLE_RI(0,1,0,1meg,0.5,-0.5)\" PSPICE_COMPAT=1.0",
        "G$PSPICE_LAPLACE$G2 0 G2#internal VALUE={V(c)+V(d)}", "R$PSPICE_LAPLACE$G2 G2#internal 0 1"}},
      {"E3 o 0 FREQ {V(i)} DB DEG (0 0 0) (1k -3 -45)",
       "U$E3 o 0 i 0 PSPICE_LAPLACE$E3 VOLTAGE_MODE=1",
       lkDeviceU,
       "PSPICE_LAPLACE$E3",
       {".model PSPICE_LAPLACE$E3 Laplace EXPR=\"TABLE(0,0,0,1k,-3,-45)\" PSPICE_COMPAT=1.0"}},
      {"E4 o 0 FREQ {V(i)} MAG (0 1 0)", "U$E4 o 0 i 0 PSPICE_LAPLACE$E4 VOLTAGE_MODE=1", lkDeviceU,
       "PSPICE_LAPLACE$E4", {".model PSPICE_LAPLACE$E4 Laplace EXPR=\"TABLE_M(0,1,0)\" PSPICE_COMPAT=1.0"}},
      {"E5 o 0 FREQ {V(i)} RAD (0 1 0)", "U$E5 o 0 i 0 PSPICE_LAPLACE$E5 VOLTAGE_MODE=1", lkDeviceU,
       "PSPICE_LAPLACE$E5", {".model PSPICE_LAPLACE$E5 Laplace EXPR=\"TABLE_R(0,1,0)\" PSPICE_COMPAT=1.0"}},
  };
  for (const LaplaceCase& c : cases)
    check(c);
}

TEST_F(LaplaceRewrite, MissingParts) {
  // The input expression is looked for before the transfer function, so a line with neither
  // reports the input. The third row has one node only and fails before either is looked for.
  const struct {
    const char* input;
    bool laplace;
    const char* messages;
  } cases[] = {
      {"E1 out 0 LAPLACE {V(in)}", true, "*** ERROR *** Missing Laplace expression"},
      {"E1 out 0 LAPLACE", true, "*** ERROR *** Missing input expression"},
      {"E1 out LAPLACE", true, "*** ERROR *** Unexpected error reading LAPLACE device"},
      {"E1 out 0 FREQ", false, "*** ERROR *** Missing input expression"},
  };
  for (const auto& c : cases) {
    deck.generatedDefinitions.clear();
    NetlistLine line(c.input);
    YString model("unchanged");
    // The converters are called directly here. A failed one returns false, leaves the text as it
    // was read and generates nothing, so the message can be shown with the user's own line.
    EXPECT_FALSE(c.laplace ? line.convertLaplace(deck, model) : line.convertFreq(deck, model)) << c.input;
    EXPECT_EQ(line.text, c.input);
    EXPECT_EQ(line.messages, c.messages) << c.input;
    EXPECT_TRUE(deck.generatedDefinitions.empty()) << c.input;
  }
}

// The generated lines are read right after the line, in the order they were
// made, through the handlers of their kinds, and carry the line's file and
// line number.
TEST_F(LaplaceRewrite, GeneratedLinesAreReadAfterTheLine) {
  // The helper source was generated with VALUE={V(in)*2} and is listed as i=(v(in)*2), which shows
  // that generated lines pass through the normal handling of their kind.
  readAndFinish("title\nE1 out 0 LAPLACE {V(in)*2} {1/(1+s)}\nR1 out 0 1k\n");
  std::vector<std::string> order;
  for (const NetlistLine* line : deck.listedLines)
    order.push_back(line->text.str());
  const std::vector<std::string> expected = {
      "E1 out 0 0 0 0",
      ".model PSPICE_LAPLACE$E1 s_xfer laplace=\"1/(1+s)\" ",
      "G$PSPICE_LAPLACE$E1 0 E1#internal i=(v(in)*2)",
      "R$PSPICE_LAPLACE$E1 E1#internal 0 1",
      "A$E1 %vd E1#internal 0 %vd out 0 PSPICE_LAPLACE$E1",
      "R1 out 0 1k",
  };
  EXPECT_EQ(order, expected);
  for (const NetlistLine* line : deck.listedLines)
    if (line->text.str().find("PSPICE_LAPLACE") != std::string::npos) {
      EXPECT_EQ(line->lineNumber, 2) << line->text.str();
      EXPECT_EQ(line->getSourcePosition(), "netlist.cir,2") << line->text.str();
    }
}

} // namespace laplacerewritetest
