// Netlists read by the deck and entered into a real circuit description:
// nodes, instances, models with bins, subcircuits with parameters, options
// and the messages of faulty lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/InstanceLookup.h"
#include "reader/tests/support/ReadEnterFixture.h"

namespace {

using entrytest::settingsOf;
using Strings = std::vector<std::string>;

class ReadAndEnterTest : public ReadEnterFixture {
protected:
  // Needs both a zero return code and a pointer that was filled in, as the pointer starts out
  // null.
  bool hasInstance(const char* name) {
    DEVinstance* instance = nullptr;
    int type = -1;
    return CKTfindInstance(circ->circuit(), &type, &instance, name, false) == 0 && instance;
  }
};

TEST_F(ReadAndEnterTest, FlatCircuitWithModelsBinsAndParameters) {
  readAndEnter("flat\n"
               ".param rv=2k\n"
               "R0 a 0 {rv}\n"
               "R1 a b 1k tc1 = 0.5\n"
               "Q1 c b 0 qn area=2\n"
               "M1 d g 0 0 mn l=2u w=1u\n"
               "C1 a 0 1p\n"
               ".model qn npn bf=100\n"
               ".model mn.1 nmos lmin=0 lmax=1u vto=0.5\n"
               ".model mn.2 nmos lmin=1u lmax=10u vto=0.7\n");
  // Checked first: with no line messages and no errors, the node and setting checks that follow
  // speak of a netlist that was accepted whole.
  EXPECT_EQ(lineMessages(), Strings{});
  EXPECT_EQ(errors(), Strings{});
  EXPECT_EQ(nodesOf("R0"), (Strings{"a", "0"}));
  EXPECT_EQ(nodesOf("R1"), (Strings{"a", "b"}));
  EXPECT_EQ(nodesOf("Q1"), (Strings{"c", "b", "0", "0"})) << "the substrate goes to ground";
  EXPECT_EQ(nodesOf("M1"), (Strings{"d", "g", "0", "0"}));
  EXPECT_EQ(nodesOf("C1"), (Strings{"a", "0"}));
  // A number without a name arrives as the parameter `value` for a resistor, with 1k scaled to
  // 1000. The blanks around the = of tc1 make no difference.
  EXPECT_EQ(settingsOf("R1"), (Strings{"value=1000", "tc1=0.5"}));
  EXPECT_EQ(settingsOf("Q1"), Strings{"area=2"});
  // The model type is entered too, as the flag npn=1 behind the parameters of the line.
  EXPECT_EQ(settingsOf("qn"), (Strings{"bf=100", "npn=1"}));
  // M1 has l=2u, which lies within 1u to 10u of mn.2 and outside 0 to 1u of mn.1. The bin that was
  // not chosen therefore has no settings at all.
  EXPECT_EQ(settingsOf("mn.2"), (Strings{"lmin=1e-06", "lmax=1e-05", "vto=0.7"})) << "the bin that fits l=2u";
  EXPECT_TRUE(settingsOf("mn.1").empty());
  EXPECT_EQ(settingsOf("C1"), Strings{"c=1e-12"});
  EXPECT_TRUE(circ->hasGroundConnection());
}

// The expanded listing writes each value as entered: numbers as written,
// expressions in braces after substitution, in a call and at the top.
TEST_F(ReadAndEnterTest, ExpandedListingOfDeviceValues) {
  readAndEnter("listing\n"
               ".options expand\n"
               ".param rv=2k\n"
               ".subckt half a b\n"
               "R5 a b 3.3V tc1 = -1m\n"
               ".ends\n"
               "R1 a 0 1k\n"
               "R2 a b 2.5meg tc1=1m n , 2\n"
               "R3 b 0 {rv}\n"
               "R4 b c r=10kOhm\n"
               "X1 c 0 half\n");
  EXPECT_EQ(lineMessages(), Strings{});
  // The = signs and the comma are dropped, but suffixes and units stay as typed: 2.5meg, 10kOhm.
  // The {rv} of R3 is written as its value 2000. R5 is missing here because its listed name starts
  // with X1.
  EXPECT_EQ(expandedLines("R"),
            (Strings{"R1 a 0 1k", "R2 a b 2.5meg tc1 1m n 2", "R3 b 0 2000", "R4 b c r 10kOhm"}));
  EXPECT_EQ(expandedLines("X1"), Strings{"X1.R5 c 0 3.3V tc1 -1m"});
  // The same values as the devices receive them: 2.5meg is 2.5e+06, 1m is 0.001, and the V of 3.3V
  // counts for nothing.
  EXPECT_EQ(settingsOf("R2"), (Strings{"value=2.5e+06", "tc1=0.001", "n=2"}));
  EXPECT_EQ(settingsOf("X1.R5"), (Strings{"value=3.3", "tc1=-0.001"}));
}

TEST_F(ReadAndEnterTest, SubcircuitsFlattenedWithTheirParameters) {
  // Two levels of calls: XA expands pair, whose X1 and X2 each expand stage, while XB calls stage
  // directly. Both definitions use their own local names, so the paths must keep the copies apart.
  readAndEnter("hierarchy\n"
               ".subckt stage in out params: g=1\n"
               "R1 in mid {g*1k}\n"
               "R2 mid out 1k\n"
               ".ends\n"
               ".subckt pair p q\n"
               "X1 p m stage params: g=3\n"
               "X2 m q stage\n"
               ".ends\n"
               "XA a 0 pair\n"
               "XB a b stage m=2\n");
  EXPECT_EQ(lineMessages(), Strings{});
  EXPECT_EQ(errors(), Strings{});
  // XA connects p to a, and X1 inside it connects in to p, so R1 reaches the top node a directly.
  // The local node mid takes the full path XA.X1.
  EXPECT_EQ(nodesOf("XA.X1.R1"), (Strings{"a", "XA.X1.mid"}));
  // The node m belongs to pair, not to stage, so it carries the path of XA alone. X1 and X2 are
  // joined through it.
  EXPECT_EQ(nodesOf("XA.X1.R2"), (Strings{"XA.X1.mid", "XA.m"}));
  EXPECT_EQ(nodesOf("XA.X2.R2"), (Strings{"XA.X2.mid", "0"}));
  EXPECT_EQ(nodesOf("XB.R2"), (Strings{"XB.mid", "b"}));
  EXPECT_EQ(settingsOf("XA.X1.R1"), Strings{"value=3000"}) << "g of the call";
  EXPECT_EQ(settingsOf("XA.X2.R1"), Strings{"value=1000"}) << "g of the definition's defaults";
  // The m=2 of the call is no parameter of stage: it reaches the device as $multiplier, and the
  // value stays at 1000.
  EXPECT_EQ(settingsOf("XB.R1"), (Strings{"value=1000", "$multiplier=2"}));
  EXPECT_FALSE(hasInstance("R1")) << "definition bodies are entered only through calls";
}

TEST_F(ReadAndEnterTest, FaultyLinesCarryTheirMessages) {
  // Each fault stands on a line of its own, with good lines and other faults after it, so the
  // checks also show that one bad line does not stop the reading.
  readAndEnter("faults\n"
               "R1 a 0 1k\n"
               "R1 b 0 2k\n"
               "R2 a 0 1k foo=3\n"
               "Q1 c b e nomodel\n"
               "X1 a b nothing\n"
               ".subckt two p q\n"
               "R9 p q 1\n"
               ".ends\n"
               "X2 a two\n"
               ".options reltol=1m nosuchoption=1\n");
  EXPECT_EQ(nodesOf("R1"), (Strings{"a", "0"})) << "the first of two instances stays";
  // An unknown parameter costs the instance nothing else: R2 is entered with its 1k.
  EXPECT_EQ(settingsOf("R2"), Strings{"value=1000"});
  // In the order of the netlist. The lines of Q1 and X1 are absent, because a missing model or
  // sub-circuit is reported through errors() and not on the line.
  EXPECT_EQ(lineMessages(),
            (Strings{"R1 b 0 2k | *** ERROR *** An instance of that name already exists",
                     "R2 a 0 1k foo=3 | *** ERROR *** Unknown parameter 'foo'",
                     "X2 a two | *** ERROR *** Instance 'X2': wrong number of nodes in call to sub-circuit 'two'",
                     ".options reltol=1m nosuchoption=1 | *** Warning *** Unrecognised option 'nosuchoption'"}));
  EXPECT_EQ(errors(), (Strings{"Cannot find definition for model 'nomodel'",
                               "Cannot find definition for sub-circuit 'nothing'"}));
  EXPECT_FALSE(hasInstance("Q1"));
  EXPECT_FALSE(hasInstance("X2.R9")) << "a call with the wrong node count enters nothing of the body";
}

} // namespace
