// Control lines at entry time: node parameters, keeps, graphs, traces, links,
// parameters and options, at top level and inside subcircuit instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/NodeTable.h"
#include "reader/deck/EntryHandlers.h"
#include "reader/tests/support/CircuitRecord.h"
#include "reader/tests/support/DeckFixture.h"

namespace {

// Enters control lines against a recording circuit and compares the calls it logged. Lines passed
// to enter() take effect twice, first at top level and then inside X1, so the expected lists below
// hold the plain names first and the instance's names after them.
class EntryControls : public DeckFixture {
protected:
  // Enters the lines at top level and inside the instance X1 of a subcircuit
  // "s" whose pins are p and q (called on the nodes a and b).
  void enter(const std::string& lines) {
    readAndFinish("t\n" + lines + ".subckt s p q\n" + lines + ".ends\nX1 a b s\n");
    // Drops what reading has logged, so that the calls compared later come from entering alone.
    entry.log.clear();
    deck.enter(circ, nullptr, YString());
  }
  // Gives the listed lines that carry a message, as "text | message"; lines entered without one
  // are left out.
  std::vector<std::string> expanded() {
    std::vector<std::string> out;
    for (const NetlistLine* line : deck.listedLines)
      if (!line->messages.isEmpty())
        out.push_back(line->text.str() + " | " + line->messages.str());
    return out;
  }

  CircuitRecord record;
  // Declared after record, because members are initialised in order of declaration and this one
  // takes record.circuit.
  RecordingCirc circ{entry.log, record.circuit};
};

TEST_F(EntryControls, NodeParameters) {
  // One bad entry empties the whole line: V(a)=x has no usable value, so V(b)=1 is not passed on
  // either and the NOCONV call arrives without pairs. Inside X1 an expression is not rewritten but
  // marked with its instance: {p+1} becomes {X1:p+1}.
  enter(".nodeset V(a)=1 V(b)=2\n.ic a=1 q={p+1}\n.noconv V(a)=x V(b)=1\n.abstol V(a)\n");
  EXPECT_EQ(calls("nodeparams:"),
            (std::vector<std::string>{"NODESET:a=1 b=2", "IC:a=1 q={p+1}", "NOCONV:", "ABSTOL:",
                                      "NODESET:X1.a=1 X1.b=2", "IC:X1.a=1 b={X1:p+1}", "NOCONV:", "ABSTOL:"}))
      << "inside the instance, the pin q is the node b; other names take the path";
  EXPECT_EQ(expanded(), (std::vector<std::string>{
                            ".noconv V(a)=x V(b)=1 | *** ERROR *** No value given for 'a' in .NOCONV control",
                            ".abstol V(a) | *** ERROR *** Bad syntax in .ABSTOL control",
                            ".noconv V(a)=x V(b)=1 | *** ERROR *** No value given for 'X1.a' in .NOCONV control",
                            ".abstol V(a) | *** ERROR *** Bad syntax in .ABSTOL control"}));
}

TEST_F(EntryControls, NodesetFormsAgree) {
  readAndFinish("t\n.nodeset V(a)=1 V(b)=2\n.nodeset a=1 b=2\n");
  deck.enter(circ, nullptr, YString());
  EXPECT_EQ(calls("nodeparams:"), (std::vector<std::string>{"NODESET:a=1 b=2", "NODESET:a=1 b=2"}));
  EXPECT_EQ(deck.expandedLines.size(), 0u) << "emptied after each line";
}

TEST_F(EntryControls, KeepsAreMappedPerInstance) {
  // v(q) is split into the two words v and q. In the instance the caret stays in front of the path
  // (^X1.a), and the pin q becomes the outer node b without a path.
  enter(".keep ^a b v(q)\n");
  EXPECT_EQ(calls("keep:"), (std::vector<std::string>{"^a", "b", "v", "q", "^X1.a", "X1.b", "X1.v", "b"}));
}

TEST_F(EntryControls, GraphsTracesAndLinks) {
  readAndFinish("t\n.graph {<a + x-y + 1k ** 2>} color red\n.graph \"v(a)\" noexpand true\n.graph 0\n.graph :0\n"
                ".graph\n.graph out title \"my graph\"\n.trace a b g1\n.trace\n.trace g\n.link a b\n.link a\n");
  deck.enter(circ, nullptr, YString());
  // x-y is written without blanks, so it is one name and gets wrapped in Vec(), while operators
  // standing apart join the words around them. The part after @ is the instance, empty at top
  // level.
  EXPECT_EQ(calls("graph:"), (std::vector<std::string>{"a+Vec('x-y')+1k**2 color red:expr@",
                                                         "noexpand:v(a) noexpand true:expr@",
                                                         "out title \"my graph\"@"}));
  EXPECT_EQ(calls("trace:"), (std::vector<std::string>{"a b g1", "g"}));
  EXPECT_EQ(expanded(), (std::vector<std::string>{".graph 0 | *** Warning *** Cannot plot ground node",
                                                  ".graph :0 | *** Warning *** Cannot plot ground node",
                                                  ".graph | *** Warning *** No signal or expression specified for "
                                                  ".GRAPH control",
                                                  ".trace | *** ERROR *** No trace specified for .TRACE control"}));
  // The second .link line has one name and adds no alias; the size is asserted because front()
  // follows.
  ASSERT_EQ(CKTgetNodeTable(record.circuit)->aliases().size(), 1u);
  EXPECT_EQ(CKTgetNodeTable(record.circuit)->aliases().front().alias, "a");
  EXPECT_EQ(CKTgetNodeTable(record.circuit)->aliases().front().target, "b");
}

TEST_F(EntryControls, AngleExpressionsInsideAnInstance) {
  enter(".graph {<a + q>}\n");
  // a is no pin and takes the path X1.a, while q is replaced by b.
  EXPECT_EQ(calls("graph:"), (std::vector<std::string>{"a+q:expr@", "X1.a+b:expr@X1"}));
}

TEST_F(EntryControls, ParametersAndOptions) {
  readAndFinish("t\n.param a=1 b={a*2}\n.options reltol=1m\n.optforce gmin=1p\n.subckt s p params: k=1\n"
                ".param c={k}\n.ends\nX1 n s params: k=5\n");
  deck.enter(circ, nullptr, YString());
  EXPECT_EQ(calls("options:"), (std::vector<std::string>{".options reltol=1m"}));
  EXPECT_EQ(calls("optforce:"), (std::vector<std::string>{".optforce gmin=1p"}));
  // The instance's k=5 replaces the default k=1 and is entered before c={k}, which depends on it.
  // Plain numbers arrive as values, braces as expressions.
  EXPECT_EQ(calls("param:"), (std::vector<std::string>{"a=1.000000,b={a*2}@", "k=5.000000@X1", "c={k}@X1"}));
  // Substitution is logged for the two .param lines, not for the parameters on the X1 line.
  EXPECT_EQ(calls("substitute:"), (std::vector<std::string>{"a=1.000000,b={a*2}:0", "c={k}:0"}));
}

TEST_F(EntryControls, OperatorWords) {
  // An operator followed by a parenthesis still counts, but one joined to a name, as in "+a", does
  // not, and neither does an empty word.
  for (const char* word : {"+", "**", "-(", "(", "*"})
    EXPECT_TRUE(isOperatorWord(word)) << word;
  for (const char* word : {"a", "+a", "1", ""})
    EXPECT_FALSE(isOperatorWord(word)) << word;
}

} // namespace
