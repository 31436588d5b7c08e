// Parameter definitions: reading ".param" text, names of a body's ".param"
// lines, the text forms and products, and entry into the circuit.
#include <gtest/gtest.h>

#include "kernel/expr/VariableContext.h"
#include "reader/entry/SubcktContext.h"
#include "reader/params/ParamDefinitionText.h"
#include "reader/tests/support/EntryFixture.h"

namespace {

using Strings = std::vector<std::string>;

// Follows parameter definitions from text to circuit. `read()` parses the text behind `.param` and
// turns the result back into `.param` lines, so a test can compare plain strings; it also keeps
// the parsed list in `last` for the tests that go on to enter it with `enterParamDefinitions`.
// Problems are reported on the NetlistLine that is passed along, both in parsing and in entry.
// Other tests work on ParamDefinition and `collectParamNames` directly.
class ParamDefinitionTest : public EntryFixture {
protected:
  // Reads the text and gives the definitions in text order as .param lines.
  Strings read(const std::string& text, std::string* messages = nullptr, ParamScanFlags flags = {}) {
    // The line supplies the position that definitions remember, here "deck.cir,3", and collects
    // the messages. A new one for each call keeps messages of earlier reads out of the result.
    NetlistLine line{YString(".param " + text)};
    line.fileName = "deck.cir";
    line.lineNumber = 3;
    std::list<ParamDefinition> definitions;
    circ->parseParamDefinitionText(YString(text), line, definitions, flags);
    // Parsing leaves the last definition of the text at the front of the list, so it is turned
    // round once before it is stored and compared.
    definitions.reverse();
    last = definitions;
    if (messages)
      *messages = line.messages.str();
    Strings texts;
    for (const ParamDefinition& d : definitions)
      texts.push_back(d.toParamLine(YString()).str() + (d.kind == paramFunction ? " (function)" : ""));
    return texts;
  }
  std::list<ParamDefinition> last;
};

TEST_F(ParamDefinitionTest, ReadsNumbersAndExpressions) {
  EXPECT_EQ(read("a=1 b={a*2}"), (Strings{".param a 1", ".param b {a*2}"}));
  EXPECT_EQ(last.front().sourcePosition, "deck.cir,3");
  EXPECT_EQ(read("x=1.23456789012345 y=2.5k"), (Strings{".param x 1.23456789012345", ".param y 2500"}))
      << "numbers keep their digits in the .param text";
  EXPECT_EQ(read("a=1 a=2"), Strings{".param a 2"}) << "a name given twice keeps the last value";
  // A bare word is an expression and not a text, so `w=v2` comes back in braces. Single quotes
  // mean the same as braces and are written back as braces.
  EXPECT_EQ(read("w=v2 z='w+1'"), (Strings{".param w {v2}", ".param z {w+1}"}));
}

TEST_F(ParamDefinitionTest, BadPairsAreReportedAndSkipped) {
  std::string messages;
  // Without braces or quotes 5+3 is not one value. The pair is dropped as a whole, and reading
  // goes on at b.
  EXPECT_EQ(read("a=5+3 b=2", &messages), Strings{".param b 2"});
  EXPECT_EQ(messages, "*** ERROR *** Bad value for parameter 'a'");
  EXPECT_EQ(read("a b=2", &messages), Strings{".param b 2"});
  EXPECT_EQ(messages, "*** ERROR *** Error in declaration of parameter 'a'");
  EXPECT_EQ(read("a=1 pinnames: b=2", &messages), Strings{".param a 1"}) << "pinnames: ends the definitions";
}

TEST_F(ParamDefinitionTest, DistributionFunctionsWhenEnabled) {
  ParamScanFlags flags;
  flags.distributionFunctions = true;
  std::string messages;
  // AGAUSS takes its variation as an absolute amount, so 0.1 divided by 2 scales the deviation by
  // 0.05. UNIF takes a relative one, so the nominal 5 is the scale: 5+5*(unif(0.2)-1) gives 5 when
  // unif returns 1.
  EXPECT_EQ(read("g=AGAUSS(1, 0.1, 2) u=UNIF(5, 0.2)", &messages, flags),
            (Strings{".param g {(1)+(0.1)/(2)*(gauss(3)-1)} (function)", ".param u {(5)+(5)*(unif(0.2)-1)} (function)"}));
  EXPECT_EQ(messages, "");
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"g=GAUSS(10, 0.05, 3, 2)",
       "*** ERROR *** Parameter 'g': Multiplier argument not supported in Hspice distribution function "
       "(AGAUSS,GAUSS,UNIF,AUNIF)"},
      {"g=GAUSS(10)",
       "*** ERROR *** Parameter 'g': Wrong number of arguments in Hspice distribution function (AGAUSS,GAUSS). "
       "Expected 2 to 4"},
      {"g=UNIF(1, 2, 1, 4)",
       "*** ERROR *** Parameter 'g': Wrong number of arguments in Hspice distribution function (AUNIF,UNIF). "
       "Expected 2 or 3"},
      {"g=AGAUSS(1k, 1e400, 3)",
       "*** ERROR *** Parameter 'g': An argument of the Hspice distribution function (AGAUSS,GAUSS,UNIF,AUNIF) is "
       "not a finite number"},
  };
  // A refused call leaves no definition behind and exactly one message.
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.text, &messages, flags), Strings{}) << c.text;
    EXPECT_EQ(messages, c.message);
  }
  // The comma inside `max(50,100)` must not split the argument, and h shows that reading resumes
  // after the outer parenthesis.
  EXPECT_EQ(read("g=agauss(1k,max(50,100),3) h=1", &messages, flags),
            (Strings{".param g {(1k)+(max(50,100))/(3)*(gauss(3)-1)} (function)", ".param h 1"}));
  EXPECT_EQ(messages, "") << "a nested call is one argument";
  // With the flag off the call is refused, but its whole argument list is still passed over;
  // otherwise h would not be found.
  EXPECT_EQ(read("g=GAUSS(10,0.1,3) h=1", &messages), Strings{".param h 1"});
  EXPECT_EQ(messages, "*** ERROR *** Parameter 'g': Hspice distribution functions (AGAUSS,GAUSS,UNIF,AUNIF) are not "
                      "enabled. Set \".options mcHspice\" to enable");
}

TEST_F(ParamDefinitionTest, TextFormsAndProducts) {
  ParamDefinition x;
  x.name = "x";
  x.value = 0.001;
  // A prefix is joined to the name with a dot; an empty prefix, as below, adds no dot.
  EXPECT_EQ(x.toParamLine("X1"), ".param X1.x 0.001");
  ParamDefinition y;
  y.name = "y";
  y.expression = "a*2";
  EXPECT_EQ(y.toParamLine(""), ".param y {a*2}");

  // `left` is taken by value because `multiplyBy` changes it in place; the four operands can then
  // be used in several products.
  const auto product = [](ParamDefinition left, const ParamDefinition& right) {
    left.multiplyBy(right);
    return left.isNumeric() ? YString(std::to_string(static_cast<int>(left.value))) : left.expression;
  };
  ParamDefinition two, three, a, b;
  two.value = 2;
  three.value = 3;
  a.expression = "a";
  b.expression = "b";
  // Two numbers are multiplied at once, 2*3 giving 6. As soon as one side is an expression the
  // product stays text, with parentheses round that side, so that an operand such as a+1 would be
  // multiplied as a whole.
  EXPECT_EQ(product(two, three), "6");
  EXPECT_EQ(product(a, three), "(a)*3");
  EXPECT_EQ(product(two, b), "2*(b)");
  EXPECT_EQ(product(a, b), "(a)*(b)");
}

TEST_F(ParamDefinitionTest, NamesOfABodysParamLine) {
  std::list<YString> names;
  std::list<NamedFlag> functions;
  // A parameter defined by a distribution call goes to `functions` with its flag set and is left
  // out of `names`.
  collectParamNames(&devices.database, "a=1 g=agauss(1,2,3) b={a}", names, functions, false);
  EXPECT_EQ(names, (std::list<YString>{"a", "b"}));
  ASSERT_EQ(functions.size(), 1u);
  EXPECT_EQ(functions.front().name, "g");
  EXPECT_TRUE(functions.front().flag);
}

TEST_F(ParamDefinitionTest, EntryDefinesParametersAndReportsRedefinition) {
  read("a=2 b={a*3}");
  // The same list is entered three times below, so entry must leave its elements in place.
  std::list<ParamDefinition> definitions = last;
  NetlistLine line{YString(".param a=2 b={a*3}")};
  circ->enterParamDefinitions(definitions, line, false, top);
  EXPECT_EQ(line.messages, "");
  double value = 0;
  ASSERT_EQ(CKTgetParamValue(circ->circuit(), "b", &value), 0);
  // b={a*3} with a=2 gives 2*3 = 6.
  EXPECT_DOUBLE_EQ(value, 6);

  circ->enterParamDefinitions(definitions, line, false, top);
  EXPECT_EQ(line.messages.str(), "*** ERROR *** Parameter 'a' has already been defined\n"
                                 "*** ERROR *** Parameter 'b' has already been defined");
  // A second line is used because the first already holds the two redefinition errors.
  NetlistLine library{YString(".param a=2")};
  circ->enterParamDefinitions(definitions, library, true, top);
  EXPECT_EQ(library.messages, "") << "redefinition is not reported for library parameters";

  read("c={1+}");
  NetlistLine bad{YString(".param c={1+}")};
  std::list<ParamDefinition> broken = last;
  circ->enterParamDefinitions(broken, bad, false, top);
  // Searching from position 0 compares the start of the text only. What follows the newline is
  // further detail that this test leaves open.
  EXPECT_EQ(bad.messages.str().rfind("*** ERROR *** Error in parameter expression 'c'\n", 0), 0u) << bad.messages;
}

} // namespace
