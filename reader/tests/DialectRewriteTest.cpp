// PSpice and HSPICE forms of controlled sources, coupling lines and .temp
// lines, rewritten into native lines at read time.
#include <gtest/gtest.h>

#include <string>

#include "reader/deck/ReadHandlers.h"
#include "reader/rewrite/Rewriting.h"
#include "reader/tests/support/DeckFixture.h"

namespace {

// One line and its state after the read handler has run. Text, kind and message are checked
// together because they do not move in step: a refused line may keep its text, be partly
// rewritten, or be converted and still carry an error.
struct RewriteCase {
  const char* input;
  const char* text;
  LineKind kind;
  const char* messages;
};

class DialectRewrite : public DeckFixture {
protected:
  // The dialect has to be set before the handler runs, since some forms are accepted in one
  // dialect and not in another. The handler is looked up by the kind the line has on entry; the
  // handler may then change that kind, for example from E to B.
  NetlistLine read(const char* text, std::int32_t dialect = dialectNative) {
    NetlistLine line(text);
    line.setDialect(dialect);
    bool needsPreprocessing = false;
    findReadHandler(line.kind)->handler(deck, line, nullptr, needsPreprocessing);
    return line;
  }
  void check(const RewriteCase& c, std::int32_t dialect = dialectNative) {
    SCOPED_TRACE(c.input);
    const NetlistLine line = read(c.input, dialect);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.messages, c.messages);
  }
};

TEST_F(DialectRewrite, PolynomialSources) {
  // Coefficients follow the term order 1, x1, x2, x1*x1, x1*x2, x2*x2 and so on, and zero terms
  // are left out. In the first row 0 1 1 0.5 therefore puts 0.5 on i(V1)*i(V1). With ten
  // coefficients for two inputs, the sixth belongs to the square of the second input and the tenth
  // to its cube. "0meg" counts as zero, but "0*x" is an expression and stays. Assignments such as
  // m=2 are moved ahead and take no place among the coefficients.
  const RewriteCase cases[] = {
      {"F1 a b POLY(2) V1 V2 0 1 1 0.5", "F1 a b i=+(1)*i(V1)+(1)*i(V2)+(0.5)*i(V1)*i(V1)", lkDeviceB, ""},
      {"H1 a b POLY(1) V1 1 2", "H1 a b v=+(1)+(2)*i(V1)", lkDeviceB, ""},
      {"E1 a b POLY(1) c d 1 0 2", "E1 a b v=+(1)+(2)*v(c,d)*v(c,d)", lkDeviceB, ""},
      {"G1 a b POLY(1) c d", "G1 a b i=0.0", lkDeviceB, ""},
      {"G1 a b POLY(0) c d 5", "G1 a b i=c", lkDeviceB, ""},
      {"E1 a b POLY(2) c d e f 0 0 0 0 0 1 0 0 0 3",
       "E1 a b v=+(1)*v(e,f)*v(e,f)+(3)*v(e,f)*v(e,f)*v(e,f)", lkDeviceB, ""},
      {"E1 a b POLY(1) c d {k1} 'k2' 0meg 0*x", "E1 a b v=+(k1)+(k2)*v(c,d)+(0*x)*v(c,d)*v(c,d)*v(c,d)", lkDeviceB,
       ""},
      {"E1 a b POLY(1) c d m=2 scale=3 0 1", "E1 a b m=2 scale=3 v=+(1)*v(c,d)", lkDeviceB, ""},
      {"E1 a b POLY(-1) c d", "E1 a b POLY(-1) c d", lkDeviceE, "*** ERROR *** Invalid order for polynomial source"},
      {"E1 a b POLY(2) c d", "E1 a b POLY(2) c d", lkDeviceE,
       "*** ERROR *** Insufficient input nodes in polynomial source"},
      {"F1 a b POLY(3) V1 V2", "F1 a b POLY(3) V1 V2", lkDeviceF,
       "*** ERROR *** Insufficient controlling sources for polynomial source"},
      {"F1 a b POLY(-2) V1", "F1 a b POLY(-2) V1", lkDeviceF, "*** ERROR *** Invalid order for polynomial source"},
  };
  for (const RewriteCase& c : cases)
    check(c);
}

// A long list of coefficients of one variable grows the expression with the
// square of its length: it is refused before memory runs out.
TEST_F(DialectRewrite, OversizedPolynomialIsRefused) {
  // Term k has k factors, so 3000 coefficients would need about 4.5 million factors of the form
  // v(c,d), more than 30 million characters.
  std::string text = "E1 a b POLY(1) c d";
  for (int i = 0; i < 3000; ++i)
    text += " 1";
  const NetlistLine line = read(text.c_str());
  // Kind E shows that the refusal came before any conversion to a B line.
  EXPECT_EQ(line.kind, lkDeviceE);
  EXPECT_EQ(line.messages, "*** ERROR *** Polynomial source expression too long");
}

TEST_F(DialectRewrite, TableValueAndVcrForms) {
  // E lines give a voltage (v=), G and F lines a current (i=). A VCR source becomes the voltage
  // across the device divided by a resistance: MAX puts a min() around it, MIN a max(), and the
  // outer max() with 10u keeps the divisor above zero. SCALE multiplies the limited value, after
  // the limits. An unknown parameter such as foo is reported but does not stop the conversion, and
  // VCR on an E line is no form word.
  const RewriteCase cases[] = {
      {"G1 a b TABLE {V(c)} = (0,0) (1,1m)", "G1 a b i=table[0, 0, 1, 1m]((v(c)))", lkDeviceB, ""},
      {"E1 a b TABLE {V(c)} 0", "E1 a b TABLE {V(c)} 0", lkDeviceE,
       "*** ERROR *** Bad syntax in PSPICE TABLE definition"},
      {"E1 a b VALUE={V(C)*2}", "E1 a b v=(v(c)*2)", lkDeviceB, ""},
      {"G1 a b CUR='V(c)*2' m=2", "G1 a b m 2 i=(v(c)*2)", lkDeviceB, ""},
      {"E1 a b VOL={1}", "E1 a b v=(1)", lkDeviceB, ""},
      {"G1 a b Q={V(c)*1p}", "G1 a b q=(v(c)*1p)", lkDeviceB, ""},
      {"E1 a b F={I(L1)}", "E1 a b flux=(i(l1))", lkDeviceB, ""},
      {"F1 a b VALUE={I(V1)*2}", "F1 a b i=(i(v1)*2)", lkDeviceB, ""},
      {"G1 a b VCR c d 2 MAX=1k", "G1 a b i=v(a,b)/max(min((2)* v(c,d),1k),10u)", lkDeviceB, ""},
      {"G1 a b VCR c d 2 SCALE=3 MIN=1 m=2", "G1 a b m=2 i=v(a,b)/(max(max((2)* v(c,d),1),10u)*(3))", lkDeviceB,
       ""},
      {"G1 a b VCR c d {r} foo=1", "G1 a b i=v(a,b)/max((r)* v(c,d),10u)", lkDeviceB,
       "*** ERROR *** Unrecognised parameter 'foo'"},
      {"G1 a b VCR c d", "G1 a b VCR c d", lkDeviceG, "*** ERROR *** Missing nodes or parameters in VCR definition"},
      {"G1 a b VCR POLY(1) c d 0 1", "G1 a b i=v(a,b)/max(+(1)*v(c,d),10u)", lkDeviceB, ""},
      {"G1 a b VCR POLY(2) c d", "G1 a b VCR POLY(2) c d", lkDeviceG,
       "*** ERROR *** Insufficient input nodes in polynomial source"},
      {"E1 a b VCR c d 1k", "E1 a b VCR c d 1k", lkDeviceE, ""},
      {"E1 out 0 LAPLACE {V(in)} = {1/(1+s)}", "E1 out 0 0 0 0", lkDeviceG, ""},
  };
  for (const RewriteCase& c : cases)
    check(c);
  // These reads pass the native dialect, so the value found afterwards was set by the handler from
  // the form: VALUE= and TABLE mark PSpice, CUR= marks HSPICE.
  EXPECT_EQ(read("E1 a b VALUE={V(C)*2}").getDialect(), dialectPSpice);
  EXPECT_EQ(read("G1 a b CUR='V(c)*2' m=2").getDialect(), dialectHspice);
  EXPECT_EQ(read("G1 a b TABLE {V(c)} = (0,0) (1,1m)").getDialect(), dialectPSpice);
}

TEST_F(DialectRewrite, GainFormsAndMissingParts) {
  // "E1 a b c 2" has one word where two control nodes belong, so c becomes CONTROL and the nodes
  // become 0 0. POLY and Q without their parenthesis or equals sign are plain node names. F, H and
  // K lines get named parameters, and the blanks around the equals sign and at the end are part of
  // the expected text. A K line is rewritten as far as its words go before the missing ones are
  // reported: "K1 L1" already reads "Inductor1 =L1" when it fails.
  const RewriteCase cases[] = {
      {"E1 a b c d 2", "E1 a b c d 2", lkDeviceE, ""},
      {"G1 a b c d 1m", "G1 a b c d 1m", lkDeviceG, ""},
      {"E1 a b c 2", "E1 a b 0 0 GAIN=2 CONTROL=c", lkDeviceE, ""},
      {"E1 a b POLY 0 GAIN=2", "E1 a b POLY 0 GAIN=2", lkDeviceE, ""},
      {"G1 a b Q d GAIN=2", "G1 a b Q d GAIN=2", lkDeviceG, ""},
      {"E1 a b c d GAIN=2 TOL=10% LOT=5%", "E1 a b c d GAIN=2 TOL=10% LOT=5%", lkDeviceE, ""},
      {"E1 a b c d GAIN=2 X=1", "E1 a b c d GAIN=2 X=1", lkDeviceE, ""},
      {"E1 a b", "E1 a b", lkDeviceE, "*** ERROR *** Missing nodes and value"},
      {"F1 a b", "F1 a b", lkDeviceF, "*** ERROR *** Missing controlling source"},
      {"F1 a b V1", "F1 a b V1", lkDeviceF, "*** ERROR *** Missing value"},
      {"H1 a", "H1 a", lkDeviceH, "*** ERROR *** Missing nodes"},
      {"F1 a b V1 2", "F1 a b control =V1 gain =2 ", lkDeviceF, ""},
      {"H1 a b V1 2 m=3", "H1 a b control =V1 gain =2  m 3", lkDeviceH, ""},
      {"K1 L1 L2 0.99", "K1 Inductor1 =L1 Inductor2 =L2 coefficient =0.99 ", lkDeviceK, ""},
      {"K1 L1 L2 0.99 extra", "K1 Inductor1 =L1 Inductor2 =L2 coefficient =0.99  extra", lkDeviceK, ""},
      {"K1 L1", "K1 Inductor1 =L1 ", lkDeviceK, "*** ERROR *** Missing parameters"},
      {"K1 L1 L2", "K1 Inductor1 =L1 Inductor2 =L2 ", lkDeviceK, "*** ERROR *** Missing parameters"},
      {"K1", "K1 ", lkDeviceK, ""},
      {".temp 27", ".options temp=27", lkOptions, ""},
      {".temp abc", ".temp abc", lkTemp, "*** ERROR *** Invalid temperature value"},
      {".temp2 27", ".temp2 27", lkTemp2, ""},
  };
  for (const RewriteCase& c : cases)
    check(c);
}

TEST_F(DialectRewrite, HspiceFormWordsAreDroppedOnlyInHspiceLines) {
  // The word must also fit the device letter: VCVS is dropped from an E line, but VCCS on an E
  // line stays. After the word is gone the rest is read as usual, so POLY still turns the line
  // into a B line.
  const RewriteCase hspice[] = {
      {"G1 a b VCCS c d 1m", "G1 a b c d 1m", lkDeviceG, ""},
      {"G1 a b VCCS POLY(1) c d 0 1m", "G1 a b i=+(1m)*v(c,d)", lkDeviceB, ""},
      {"E1 a b VCVS c d 2", "E1 a b c d 2", lkDeviceE, ""},
      {"E1 a b VCCS c d 2", "E1 a b VCCS c d 2", lkDeviceE, ""},
      {"F1 a b CCCS V1 2", "F1 a b control =V1 gain =2 ", lkDeviceF, ""},
      {"H1 a b CCVS V1 2", "H1 a b control =V1 gain =2 ", lkDeviceH, ""},
  };
  for (const RewriteCase& c : hspice)
    check(c, dialectHspice);
  // Same text as the first row, now in the native dialect: VCCS stays as an ordinary word.
  check({"G1 a b VCCS c d 1m", "G1 a b VCCS c d 1m", lkDeviceG, ""});
}

// The handlers call the expression-source rewriting only with five tokens or
// more; the rewriting itself refuses fewer.
TEST(ExpressionSources, TooFewTokensAreRefused) {
  NetlistLine line("E1 a b VALUE");
  // A refusal returns false, leaves the text alone and puts the reason on the line itself.
  EXPECT_FALSE(line.convertValue("VALUE"));
  EXPECT_EQ(line.text, "E1 a b VALUE");
  EXPECT_EQ(line.messages, "*** ERROR *** Bad syntax in PSPICE/HSPICE controlled source definition");
}

TEST(ParamsKeyword, InsertedBeforeTheFirstAssignment) {
  struct Case {
    const char* text;
    const char* result;
  };
  // The keyword goes before the name of the first assignment, even when blanks separate it from
  // the equals sign, as in "w = 1". The blank already there stays, hence two before "params:".
  // Lines that have the keyword, or no assignment, are unchanged.
  const Case cases[] = {
      {"X1 a b sub w=1", "X1 a b sub  params: w=1"},
      {"X1 a b sub w = 1 l=2", "X1 a b sub  params: w = 1 l=2"},
      {"X1 a b sub params: w=1", "X1 a b sub params: w=1"},
      {"X1 a b sub", "X1 a b sub"},
      {".subckt amp in out gain=2", ".subckt amp in out  params: gain=2"},
  };
  for (const Case& c : cases) {
    // A copy for each row, since the function edits the text in place.
    YString text = c.text;
    insertParamsKeyword(text);
    EXPECT_EQ(text, c.result);
  }
}

TEST(PolyExponents, TermsInDegreeOrder) {
  std::vector<int> e(3, 0);
  std::string order;
  // Ten steps cover three variables up to degree 2: one constant, three linear and six quadratic
  // terms. The vector is printed before it advances, so the all-zero constant comes first.
  for (int i = 0; i < 10; ++i) {
    for (int k : e)
      order += std::to_string(k);
    order += " ";
    nextPolyExponents(e);
  }
  EXPECT_EQ(order, "000 100 010 001 200 110 101 020 011 002 ");
  // With one variable there is nowhere to shift an exponent, so each call raises the degree: 0, 1,
  // 2.
  std::vector<int> one(1, 0);
  nextPolyExponents(one);
  nextPolyExponents(one);
  EXPECT_EQ(one[0], 2);
}

} // namespace
