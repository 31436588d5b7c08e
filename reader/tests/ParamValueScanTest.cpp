// The scanner of parameter values: token kinds, where a value ends, vectors,
// flags and the rewriting of the distribution functions.
#include <gtest/gtest.h>

#include "reader/targets/SimulatorObject.h"
#include "reader/values/ParamValueScan.h"
#include "reader/tests/support/EntryTestDevices.h"

namespace {

using Strings = std::vector<std::string>;

// The value read for a parameter of the resistor, as "kind:text" items, and
// what is left of the text.
struct Scanned {
  Strings items;
  std::string rest;
  // Starts as ok, so a value that is no distribution call reports no problem.
  int distribution = distributionOk;
};

// Wraps one call of `scanParamValue` on a resistor parameter and turns the result into strings
// that can be compared. Tests of single tokens call `classifyValueToken` or `readPlainNumberToken`
// directly.
class ParamValueScanTest : public ::testing::Test {
protected:
  // `positional` marks a value that is given by its place and not by name. It matters when the
  // text begins with a keyword: for `tc1 2` the positional scan takes nothing, while the other
  // reads tc1 as an expression.
  Scanned scan(const char* text, const char* parameter = nullptr, bool positional = false,
               ParamScanFlags flags = {}) {
    ParamTarget target;
    target.typeIndex = devices.resistor;
    target.positional = positional;
    // With no parameter name the target has no descriptor, and the scan must manage without
    // knowing the parameter's type.
    if (parameter)
      devices.database.instanceParamByName(parameter, devices.resistor, &target.descriptor);
    ParamValueList values;
    Scanned result;
    const char* cursor = text;
    // The scan moves `cursor` past what it used, so what remains of the text afterwards is the
    // start of the next item.
    scanParamValue(&devices.database, cursor, values, target, flags, result.distribution);
    for (const ParamValueToken& v : values)
      result.items.push_back(std::to_string(v.kind) + ":" + v.text.str());
    result.rest = cursor;
    return result;
  }

  entrytest::EntryDevices devices;
};

// A word followed by an equals sign begins the next assignment, so `b=2` yields no value and is
// left whole. Within an expression it depends on what stands before the word: `2 zzz = 1` ends
// after the complete value 2, but in `x + y = 1` the plus still needs an operand, so y and the
// rest belong to the expression. Parentheses and quotes hide such words, as in `f(a b=1)`.
TEST_F(ParamValueScanTest, KindsAndWhereAValueEnds) {
  const struct {
    const char* text;
    const char* parameter;
    bool positional;
    // A vector without brackets runs until a name: `1 2 tc1 4` stops at tc1 although no equals
    // sign follows. A flag with no value of its own reads as true and uses up nothing, which is
    // why `tc1=1` is both the text and the rest.
    Strings items;
    // Leading blanks count here. Numbers and braced values skip the separators behind them, while
    // quoted texts and expression parameters leave the blank in place.
    const char* rest;
  } cases[] = {
      {"1k tc1=2", "value", false, {"2:1k"}, "tc1=2"},
      {"{a+b} x", "value", false, {"1:a+b"}, "x"},
      {"'a + b'", "value", false, {"1:a + b"}, ""},
      {"rvar", "value", false, {"1:rvar"}, ""},
      {"b=2", "value", false, {}, "b=2"},
      {"b = 2", "value", false, {}, "b = 2"},
      {" = 2 , tc1 = 3", "value", false, {"2:2"}, "tc1 = 3"},
      {"tc1 2", "value", true, {}, "tc1 2"},
      {"tc1 2", "value", false, {"1:tc1"}, "2"},
      {"[1 2 {p}] tc1=0", "coeffs", false, {"2:1", "2:2", "1:p"}, "tc1=0"},
      {"1 2 3 x=1", "coeffs", false, {"2:1", "2:2", "2:3"}, "x=1"},
      {"1 2 tc1 4", "coeffs", false, {"2:1", "2:2"}, "tc1 4"},
      {"true tc1=1", "off", false, {"0:true"}, "tc1=1"},
      {"tc1=1", "off", false, {"0:true"}, "tc1=1"},
      {"FALSE", "off", false, {"0:FALSE"}, ""},
      {"\"my file.txt\" x", "file", false, {"0:\"my file.txt\""}, " x"},
      {"{v(a)*2} tc1=3", "expr", false, {"2:v(a)*2"}, " tc1=3"},
      {"= v(a) * 2", "expr", false, {"2:v(a) * 2"}, ""},
      // An unquoted expression ends where a keyword follows a whole value.
      {"2*v(a) tc1=3", "expr", false, {"2:2*v(a)"}, " tc1=3"},
      {"2 zzz = 1 max=2", "expr", false, {"2:2"}, " zzz = 1 max=2"},
      {"x + y = 1", "expr", false, {"2:x + y = 1"}, ""},
      {"v(a) == b", "expr", false, {"2:v(a) == b"}, ""},
      {"f(a b=1) 'c d=2'", "expr", false, {"2:f(a b=1) 'c d=2'"}, ""},
      {"tc1=1", "expr", true, {}, "tc1=1"},
      {"", "value", false, {}, ""},
  };
  // Both messages name the parameter as well as the text, since several texts occur under more
  // than one parameter or setting.
  for (const auto& c : cases) {
    const Scanned s = scan(c.text, c.parameter, c.positional);
    EXPECT_EQ(s.items, c.items) << c.parameter << " <- " << c.text;
    EXPECT_EQ(s.rest, c.rest) << c.parameter << " <- " << c.text;
  }
}

TEST_F(ParamValueScanTest, ScanFlags) {
  ParamScanFlags unquoted;
  unquoted.unquotedExpressions = true;
  // The flag lets a+b be one expression without braces; the name before the next equals sign still
  // ends it.
  EXPECT_EQ(scan("a+b c=1", nullptr, false, unquoted).items, Strings{"1:a+b"});
  ParamScanFlags strings;
  strings.plusBrace = true;
  strings.quotedAsString = true;
  ParamValueToken token;
  bool equals = false;
  // The calls below share this cursor, so their order matters: each must stop exactly behind its
  // own token. The plus is split from the brace, the quoted text comes back as a word in double
  // quotes, and the end of the text has a kind of its own.
  const char* cursor = "+{x} 'q'";
  classifyValueToken(cursor, token, equals, strings);
  EXPECT_EQ(token.text, "+");
  classifyValueToken(cursor, token, equals, strings);
  EXPECT_EQ(token.text, "x");
  EXPECT_EQ(token.kind, pvExpression);
  classifyValueToken(cursor, token, equals, strings);
  EXPECT_EQ(token.text, "\"q\"");
  EXPECT_EQ(token.kind, pvWord);
  classifyValueToken(cursor, token, equals, strings);
  EXPECT_EQ(token.kind, pvEnd);
}

TEST_F(ParamValueScanTest, DistributionFunctionsAreRewritten) {
  ParamScanFlags flags;
  flags.distributionFunctions = true;
  // AGAUSS divides its absolute variation by the third argument, or by 3.0 if there is none. GAUSS
  // scales by the nominal value and passes the relative variation to gauss: (10,0.05,3) gives the
  // factor 3*10/3 = 10 and gauss(0.05).
  const struct {
    const char* text;
    const char* expression;
    // The expression is built even when the call is refused, for example with empty parentheses
    // for GAUSS(10). Callers must look at this result before they use the text. A multiplier of 1
    // changes nothing and is accepted, 2 is refused, and 1e400 overflows a double, also inside a
    // product.
    int result;
  } cases[] = {
      {"AGAUSS(1, 0.1, 2)", "(1)+(0.1)/(2)*(gauss(3)-1)", distributionOk},
      {"agauss(1, 0.1)", "(1)+(0.1)/(3.0)*(gauss(3)-1)", distributionOk},
      {"GAUSS(10, 0.05, 3)", "(10)+3*(10)/(3)*(gauss(0.05)-1)", distributionOk},
      {"UNIF(5, 0.2)", "(5)+(5)*(unif(0.2)-1)", distributionOk},
      {"AUNIF(5, 1)", "(5)+(1)*(unif(1)-1)", distributionOk},
      {"GAUSS(10, 0.05, 3, 1)", "(10)+3*(10)/(3)*(gauss(0.05)-1)", distributionOk},
      {"GAUSS(10, 0.05, 3, 2)", "(10)+3*(10)/(3)*(gauss(0.05)-1)", distributionMultiplier},
      {"GAUSS(10)", "(10)+3*(10)/()*(gauss()-1)", distributionGaussCount},
      {"UNIF(1, 2, 1, 4)", "(1)+(1)*(unif(2)-1)", distributionUniformCount},
      {"UNIF(1, 2, 1)", "(1)+(1)*(unif(2)-1)", distributionOk},
      // Arguments are read as a call's: nested parentheses and calls stay whole.
      {"agauss(1k,max(50,100),3)", "(1k)+(max(50,100))/(3)*(gauss(3)-1)", distributionOk},
      {"aunif(1k,sqrt(-1))", "(1k)+(sqrt(-1))*(unif(1)-1)", distributionOk},
      {"agauss(1k,(100),3)", "(1k)+((100))/(3)*(gauss(3)-1)", distributionOk},
      {"UNIF(1k, 0.1 * 2)", "(1k)+(1k)*(unif(0.1 * 2)-1)", distributionOk},
      {"gauss(a+b, f(x, (y)), 3)", "(a+b)+3*(a+b)/(3)*(gauss(f(x, (y)))-1)", distributionOk},
      {"aunif(1k, a=='b,c' ? 1 : 2)", "(1k)+(a=='b,c' ? 1 : 2)*(unif(1)-1)", distributionOk},
      // Blanks between operands separate, as commas do; a sign joined to its
      // number begins an argument.
      {"agauss(1k 100 3)", "(1k)+(100)/(3)*(gauss(3)-1)", distributionOk},
      {"aunif(1k -100)", "(1k)+(-100)*(unif(1)-1)", distributionOk},
      {"aunif(1k - 100, 5)", "(1k - 100)+(5)*(unif(1)-1)", distributionOk},
      {"AGAUSS(1k, max(1, 2), 3, 2)", "(1k)+(max(1, 2))/(3)*(gauss(3)-1)", distributionMultiplier},
      {"AUNIF(1k, (1), 1, 4)", "(1k)+((1))*(unif(1)-1)", distributionUniformCount},
      {"AGAUSS(1k, 1e400, 3)", "(1k)+(1e400)/(3)*(gauss(3)-1)", distributionNotFinite},
      {"GAUSS(1k, 1e400*2, 3)", "(1k)+3*(1k)/(3)*(gauss(1e400*2)-1)", distributionNotFinite},
  };
  for (const auto& c : cases) {
    const Scanned s = scan(c.text, "value", false, flags);
    // Kind 6 marks a rewritten call, so that it can be told from an ordinary expression.
    EXPECT_EQ(s.items, Strings{std::string("6:") + c.expression}) << c.text;
    EXPECT_EQ(s.distribution, c.result) << c.text;
    EXPECT_EQ(s.rest, "") << c.text;
  }
  const Scanned next = scan("agauss(1k,max(50,100),3) b=2", "value", false, flags);
  EXPECT_EQ(next.rest, "b=2") << "the list ends at its own parenthesis";
  EXPECT_EQ(scan("GAUSS(10,0.1,3)", "value").items, Strings{"1:GAUSS"}) << "without the flag a plain word";
  // The name alone is not enough: without an opening parenthesis it may be a parameter called
  // gauss.
  EXPECT_EQ(scan("gauss tc1=1", "value", false, flags).items, Strings{"1:gauss"}) << "no call: a word";
}

TEST_F(ParamValueScanTest, SettableNames) {
  const IFparamInfo* descriptor = nullptr;
  // The kind of line decides which names count. rsh is accepted on a model line and tc1 on a
  // device line, but tc1 is no settable name in a parameter definition.
  EXPECT_TRUE(isSettableParamName(&devices.database, "TC1", devices.resistor, &descriptor, ptDeviceLine));
  EXPECT_STREQ(descriptor->keyword, "tc1");
  EXPECT_FALSE(isSettableParamName(&devices.database, "ip", devices.resistor, &descriptor, ptDeviceLine))
      << "ask-only";
  EXPECT_TRUE(isSettableParamName(&devices.database, "rsh", devices.resistor, &descriptor, ptModelLine));
  EXPECT_FALSE(isSettableParamName(&devices.database, "tc1", devices.resistor, &descriptor, ptParamDefinition));
}

// The short read of a number literal takes exactly what the general scan
// classes as a number without quotes, and leaves the cursor where it would.
TEST_F(ParamValueScanTest, PlainNumberTokenAgreesWithTheScan) {
  const struct {
    const char* text;
    // Text is refused when a quote is joined to the digits, as in `1k'x y'`, or when it does not
    // begin like a number. 10+x is accepted whole, because the general scan also classes it as a
    // number.
    const char* number; // empty when the general scan must take the text
  } cases[] = {
      {"1k tc1=2", "1k"},     {" ,= -2.5meg)", "-2.5meg"}, {"1e-3\t", "1e-3"},  {"10+x", "10+x"},
      {"3.3V[1]", "3.3V"},    {"1k'x y'", ""},             {"1\"a b\"", ""},    {"{1k}", ""},
      {"'1k'", ""},           {"r1", ""},                  {"_1", ""},          {"$p", ""},
      {"[1 2]", ""},          {"]", ""},                   {"", ""},            {" \t", ""},
      {"\xc2\xb5" "1", ""},
  };
  for (const auto& c : cases) {
    const char* shortCursor = c.text;
    const std::string_view number = readPlainNumberToken(shortCursor);
    EXPECT_EQ(number, c.number) << c.text;
    if (number.empty()) {
      // Compares the pointers, not the characters. On refusal the cursor must not have moved, even
      // past blanks, so that the general scan can start from the same place.
      EXPECT_EQ(shortCursor, c.text) << c.text;
      continue;
    }
    const char* cursor = c.text;
    ParamValueToken token;
    bool equals = false;
    classifyValueToken(cursor, token, equals, ParamScanFlags{});
    EXPECT_EQ(token.kind, pvNumber) << c.text;
    EXPECT_EQ(token.text.str(), number) << c.text;
    // Again a comparison of addresses: both scans ran over the same text and must stop at the same
    // character.
    EXPECT_EQ(shortCursor, cursor) << c.text;
  }
}

} // namespace
