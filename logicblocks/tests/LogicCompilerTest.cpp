// The logic-block compiler on the language's example texts: what compiles,
// and the exact messages (under the quoted statement) of what does not.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "logicblocks/LogicCompiler.h"
#include "logicblocks/LogicScanner.h"

namespace logic_compiler_test {

// Checks the logic-block compiler from the outside, through albParseDefinition. A table pairs
// source texts with the exact messages expected, and one parameterised test runs over it; an empty
// message means that a definition must come back. The other tests look into the resulting
// statement tree, or try the limits on token length, nesting depth and the number of declarations.
struct Case {
  const char* text;
  const char* messages; // empty: compiles
};

// Messages follow the quoted statement, which has no ";" and keeps the case of the source, as
// "port P in[1]" shows, while names are reported in lower case. "Bad logic definition" stands
// without a quote. The text "a = 1" compiles because the scanner adds the final ";", and "a = 1
// #$;" because characters without a rule are skipped. The comparison is exact, so any change to a
// message's wording, indent or line ends has to be made here too.
const Case kCases[] = {
    {"port (delay=2n) q out[0:3]; edge (clock=in[4], delay=1n) cnt; cnt = cnt + 1; q = cnt;", ""},
    {"edge (clock=in[0]) q; q := in[1] ? 0; q = q + 1;", ""},
    {"edge (clock=in[0]) q; q = q + 1; q := in[1] ? 0;",
     "\"q := in[1] ? 0\"\n   Asynchronous assignments must always precede other assignments to the same register\n"},
    {"edge (clock=in[0]) q; q := in[1] ? 0; q := in[2] ? 1;",
     "\"q := in[2] ? 1\"\n   There is more than one asynchronous assignment to register 'q'\n"},
    {"PORT P OUT[0]; Q = 1; P = Q;", ""},
    {"x = 0x1F; y = 10ns; z = 1.5; w = 1e5; v = 1e-5;", ""},
    {"a = 1;\n  * an indented comment line\nb = a * a;", ""},
    {"a = 1 #$;", ""},
    {"a = (b + c;", "\"a = (b + c\"\n   Mismatched parentheses in expression\n"},
    {"a = 1; a = b + ;", "\"a = b + \"\n   Bad syntax in expression\n"},
    // The final ";" of the input then fails the parse as well.
    {"a = 1; port p in[0];", "   Bad logic definition\n   Declarations must precede all assignments\n"},
    {"edge (clock=in[0] delay=1n) q;", "\"edge (clock=in[0] delay=1n) q\"\n   Missing comma in array qualifier\n"},
    {"a = 1", ""},
    {"port p in[3:0];", "\"port p in[3:0]\"\n   Invalid pin numbers: First must be less than or equal to last\n"},
    {"port p out[30:33];", "\"port p out[30:33]\"\n   Invalid pin numbers: Must not straddle 32 bit boundaries\n"},
    {"port p in[40:41];", ""},
    {"port p in[0]; port p in[1];", "\"port p in[1]\"\n   Port 'p' already defined\n"},
    {"port p in[0]; port P in[1];", "\"port P in[1]\"\n   Port 'p' already defined\n"},
    {"port p x[0];", "\"port p x[0]\"\n   'x' is not a valid port type. Must be 'in', or 'out'\n"},
    {"port (hold=1n) p in[0];", "\"port (hold=1n) p in[0]\"\n   Invalid port qualifier\n"},
    {"port (delay=in[2]) p out[0];", "\"port (delay=in[2]) p out[0]\"\n   Invalid parameter specification\n"},
    {"port (delay=user[2]) p out[0];", ""},
    {"edge q;", "\"edge q\"\n   No clock specified for edge or level triggered register\n"},
    {"edge (clock=in[0]) q;", ""},
    {"comb c[4];", "\"comb c[4]\"\n   Combinational variables may not be arrays\n"},
    {"static s[2] = 1, 2, 3;", "\"static s[2] = 1, 2, 3\"\n   Array register 's' has too many initialisers\n"},
    {"static s[2] = 1 2;", ""},
    {"static s = user[1];", ""},
    {"static s[70000000];", "\"static s[70000000]\"\n   Array register 's' too big. Insufficient memory to allocate\n"},
    {"level (minclock=1n, clock=in[0]) q;",
     "\"level (minclock=1n, clock=in[0]) q\"\n   The qualifier 'minclock' cannot be used with 'level' registers\n"},
    {"edge (clock=user[0]) q;",
     "\"edge (clock=user[0]) q\"\n   No clock specified for edge or level triggered register\n   Invalid clock specification\n"},
    {"edge (clock=in[0], speed=1) q;", "\"edge (clock=in[0], speed=1) q\"\n   'speed' is not a valid register qualifier\n"},
    {"edge (clock=in[0], delay=foo[1]) q;",
     "\"edge (clock=in[0], delay=foo[1]) q\"\n   'delay[foo]' is not a valid register qualifier\n"},
    {"edge (clock=in[0], delay=in[1]) q;", "\"edge (clock=in[0], delay=in[1]) q\"\n   Invalid parameter specification\n"},
    {"out[0] = in[1]; in[0] = 1;", "\"in[0] = 1\"\n   Attempt to assign input\n"},
    {"y = out[0];", "\"y = out[0]\"\n   Attempt to read output pin\n"},
    {"x = y;", "\"x = y\"\n   Local variable 'y' has not been assigned\n"},
    {"x = x + 1;", "\"x = x + 1\"\n   Local variable 'x' has not been assigned\n"},
    {"x = r[1];", "\"x = r[1]\"\n   Register 'r' has not been declared\n"},
    {"x = in[y];", "\"x = in[y]\"\n   Incorrect syntax for pin numbers\n"},
    {"x = z[1:2];", "\"x = z[1:2]\"\n   'z' is not a valid port type. Must be 'in', or 'out'\n"},
    {"1 = 2;", "\"1 = 2\"\n   Invalid left hand side of assignment\n"},
    {"x := 1 ? 0;", "\"x := 1 ? 0\"\n   Left hand side of async assign must be edge or level triggered\n"},
    {"edge (clock=in[0]) q; q := ;", "\"q := \"\n   Bad syntax on right side of async assignment\n"},
    {"edge (clock=in[0]) q; ) := 1 ? 0;", "\") := 1 ? 0\"\n   Bad syntax on left side of async assignment\n"},
    {"edge (clock=in[0]) q; ) = 1;", "\") = 1\"\n   Bad left hand side of assignment\n"},
    {"port ) ;", "\"port ) \"\n   Bad port declaration\n"},
    {"port p ) ;", "\"port p ) \"\n   Bad pin description in port declaration\n"},
    {"port p in[) ];", "\"port p in[) ]\"\n   Incorrect syntax for pin numbers\n"},
    {"port p in[) ;", "   Bad logic definition\n"},
    {"x = r[) ];", "\"x = r[) ]\"\n   Bad index in array register\n"},
    {"edge ) ;", "\"edge ) \"\n   Bad register declaration. Possibly missing clock specification\n"},
    {"x = --1;", "\"x = --1\"\n   Bad syntax in expression\n"},
    {"x = -(-1);", ""},
    // Recovery skips the late declaration up to the next "=".
    {"edge (clock=in[0]) q; q = 1; port p in[0]; x = 2;", "\"x = 2\"\n   Bad left hand side of assignment\n"},
};

// The fixture holds no state; it only carries the table row as the test's parameter.
class CompilerCases : public testing::TestWithParam<Case> {};

TEST_P(CompilerCases, MessagesAsListed) {
  std::string errors;
  const auto definition = albParseDefinition(GetParam().text, nullptr, &errors);
  EXPECT_EQ(errors, GetParam().messages);
  // Ties the two results together: a definition is returned exactly when no message is expected,
  // so a compiler that reports an error and still returns a definition fails.
  EXPECT_EQ(definition != nullptr, *GetParam().messages == '\0');
}

// Each row becomes a test of its own, numbered by its position, so inserting a row shifts the
// numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Texts, CompilerCases, testing::ValuesIn(kCases));

// Each text must shrink to a single constant on the right side. A suffix does not scale the
// number, so 10ns gives 10, and 1.5 is cut to 1. Division and remainder by zero give 0. A shift by
// 33 acts as a shift by 1 and gives 2, and 0 - 1 wraps to 0xffffffff.
TEST(LogicCompiler, ConstantsAreFoldedWithTheirValues) {
  struct Fold {
    const char* text;
    // Some rows pin down the precedence. In 1 | 6 ^ 3 & 1 the "&" comes first and gives 1, then 6
    // ^ 1 is 7, and 1 | 7 stays 7. 2 == 2 != 0 groups from the left as 1 != 0, which is 1; grouped
    // from the right it would be 0. In the last row the "+" that opens the second line is a
    // continuation mark, so the sum is 3 + 4.
    std::uint32_t value;
  } folds[] = {{"x = 0x1F;", 31},   {"x = 10ns;", 10},        {"x = 1.5;", 1},         {"x = 1e5;", 1},
               {"x = 1e-5;", 1},    {"x = 7 / 0;", 0},        {"x = 7 % 0;", 0},       {"x = 1 << 33;", 2},
               {"x = 0 - 1;", 0xffffffffu}, {"x = 2 < 3 ? 4 : 5;", 4}, {"x = ~0 >> 28;", 15}, {"x = !5 || 0 && 1;", 0},
               {"x = 3 * 4 + 2;", 14}, {"x = 1 | 6 ^ 3 & 1;", 7}, {"x = 2 == 2 != 0;", 1},
               {"x = 3 +\n+ 4;", 7}};
  for (const Fold& f : folds) {
    std::string errors;
    const auto definition = albParseDefinition(f.text, nullptr, &errors);
    // Assertions rather than expectations, because the lines below dereference what they check.
    ASSERT_TRUE(definition) << f.text << errors;
    const LogicNode* s = definition->statements;
    ASSERT_EQ(s->kind, NODE_REGISTER) << f.text;
    ASSERT_EQ(s->right->kind, NODE_CONST) << f.text;
    EXPECT_EQ(s->right->constant, f.value) << f.text;
  }
}

// Pin 40 is 1 * 32 + 8, so the range 40 to 41 is stored as word 1 with pins 8 to 9.
TEST(LogicCompiler, PinsOfAnInputAboveThirtyOneLieInTheirWord) {
  std::string errors;
  const auto definition = albParseDefinition("port p in[40:41]; port o out[0]; o = p;", nullptr, &errors);
  ASSERT_TRUE(definition) << errors;
  // Declarations add no statements, so the first statement is "o = p" and its left child is the
  // expression assigned.
  const LogicPort* p = definition->statements->left->port;
  EXPECT_EQ(p->word, 1);
  EXPECT_EQ(p->firstPin, 8u);
  EXPECT_EQ(p->lastPin, 9u);
}

TEST(LogicCompiler, LongCommentsKeepWhatFollows) {
  // Longer than LogicScanner::kMaxToken, which limits tokens but must not limit comments.
  const std::string comment(150, 'c');
  std::string errors;
  // Covers both comment forms: "//" before the only assignment, and "*" at a line start between
  // two assignments. Losing the text after the comment would lower the count of statements.
  for (const std::string& text : {"// " + comment + "\nx = 1;", "x = 1;\n* " + comment + "\ny = 2;"}) {
    const auto definition = albParseDefinition(text.c_str(), nullptr, &errors);
    ASSERT_TRUE(definition) << errors;
    int statements = 0;
    for (const LogicNode* s = definition->statements; s; s = s->next)
      ++statements;
    EXPECT_EQ(statements, text[0] == '/' ? 1 : 2);
  }
}

TEST(LogicCompiler, LongNamesOverflowTheTokenAndEndTheDefinition) {
  // The two names lie on either side of the limit: 99 characters still fit, 100 do not.
  const std::string name99(99, 'n'), name100(100, 'n');
  std::string errors;
  EXPECT_TRUE(albParseDefinition((name99 + " = 1;").c_str(), nullptr, &errors)) << errors;
  // The scanner reports the overflow on standard output, not through the errors string, so the
  // output is captured. The capture starts after the parse that must succeed.
  testing::internal::CaptureStdout();
  // Even where the text before the long token is a whole definition.
  EXPECT_FALSE(albParseDefinition(("x = 1; " + name100 + " = 1;").c_str(), nullptr, &errors));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Internal error: (ALB scanner) Token buffer overflow\n");
  EXPECT_EQ(errors, "   Bad logic definition\n");
}

TEST(LogicCompiler, ReadsAnOpenFile) {
  std::FILE* file = std::tmpfile();
  ASSERT_TRUE(file);
  std::fputs("port o out[0];\nedge (clock=in[0]) q;\nq = !q;\no = q;\n", file);
  // Writing left the position at the end of the file; the parse would read nothing without going
  // back to the start.
  std::rewind(file);
  std::string errors;
  // With no text given, the compiler reads the file. The caller keeps ownership and closes it
  // afterwards, which also deletes the temporary file.
  EXPECT_TRUE(albParseDefinition(nullptr, file, &errors)) << errors;
  std::fclose(file);
}

// An empty line separates the groups of two statements. Within the second group the unassigned w
// comes before the read of out[0], although it stands further right, so the order of messages
// inside a statement is not simply the order of the text.
TEST(LogicCompiler, MessagesOfSeveralStatementsAreGroupedInOrder) {
  std::string errors;
  albParseDefinition("x = y; z = out[0] + w;", nullptr, &errors);
  EXPECT_EQ(errors, "\"x = y\"\n   Local variable 'y' has not been assigned\n\n"
                    "\"z = out[0] + w\"\n   Local variable 'w' has not been assigned\n   Attempt to read output pin\n");
}

// A chain of n terms "i & i & ..." nests n deep.
std::string chain(int terms) {
  // The text already holds the first term, so the loop adds terms - 1 more: chain(3) ends in "o =
  // i & i & i;".
  std::string text = "port i in[0]; port o out[0]; o = i";
  for (int k = 1; k < terms; ++k)
    text += " & i";
  return text + ";";
}

TEST(LogicCompiler, ExpressionsNestedBeyondTheLimitAreRefusedAsAWhole) {
  std::string errors;
  // The deepest chain that is accepted; one more term, in the loop below, is refused.
  EXPECT_TRUE(albParseDefinition(chain(10000).c_str(), nullptr, &errors)) << errors;
  // 100,000 terms once overran the stack of the walks over the tree.
  for (int terms : {10001, 100000}) {
    EXPECT_FALSE(albParseDefinition(chain(terms).c_str(), nullptr, &errors)) << terms;
    // The string is reused by all the calls, so equality also requires that each parse replaces
    // the old messages instead of adding to them.
    EXPECT_EQ(errors, "   Bad logic definition\n") << terms;
  }
  // The same message as parentheses nested beyond what the parser takes.
  const std::string parentheses = "x = " + std::string(20000, '(') + "1" + std::string(20000, ')') + ";";
  EXPECT_FALSE(albParseDefinition(parentheses.c_str(), nullptr, &errors));
  EXPECT_EQ(errors, "   Bad logic definition\n");
}

TEST(LogicCompiler, ManyPortsAndRegistersAreFoundByNameInAnyCase) {
  std::string text;
  constexpr int kPorts = 30000;
  // The pin number is taken modulo 32, so all the ports share the first input word while their
  // names stay distinct.
  for (int k = 0; k < kPorts; ++k)
    text += "port p" + std::to_string(k) + " in[" + std::to_string(k % 32) + "];\n";
  // The names are declared in lower case and used as P77 and S, so the lookup has to ignore case
  // even among many entries.
  text += "port o out[0:31];\nstatic s;\nedge (clock=in[0]) s;\no = P77 + S;\n";
  std::string errors;
  const auto definition = albParseDefinition(text.c_str(), nullptr, &errors);
  ASSERT_TRUE(definition) << errors;
  const LogicNode* sum = definition->statements->left;
  // Must hold before the two operands are followed: the port on the left and the register on the
  // right.
  ASSERT_EQ(sum->kind, NODE_BINARY);
  EXPECT_EQ(sum->left->port->name, "p77");
  EXPECT_EQ(sum->left->port->firstPin, 77u % 32);
  // A register declared again under the same name hides the earlier one.
  EXPECT_EQ(sum->right->reg->kind, REG_EDGE);
}

} // namespace logic_compiler_test
