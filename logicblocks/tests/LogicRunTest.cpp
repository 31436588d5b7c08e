// Logic-block definitions run against a stand-in instance: registers with
// delays, clock edges and levels, asynchronous assignments, minimum clock,
// hold and setup, widths, overruns, outputs with enables, the trace file,
// the port check and roll-back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logicblocks/LogicCompiler.h"
#include "logicblocks/LogicDefinitionStore.h"
#include "logicblocks/LogicRun.h"

namespace logic_run_test {

// Compiles short logic-block definitions from text, runs them on an instance that records outputs,
// callback times, warnings and errors, and checks those records. Building an Instance parses and
// copies the definition, initialises it and evaluates it once as the instantiation call, so an
// output may be on record before the first event. A test then steps time with at(), which keeps
// the former inputs beside the new ones so that edges can be told. Nothing runs by itself: a
// delayed change asks for a callback through callAt(), and shows only once the test calls at() for
// that time or later.
struct Output {
  std::uint32_t value;
  // Both bit numbers are inclusive: out[0:3] arrives as 0 and 3.
  unsigned first, last;
  double delay;
  std::uint32_t enable;
};

// An instance with one word of inputs that remembers what the definition asked of it.
struct Instance : LogicRunHost {
  // The host, timing and trace settings must be in place before albInitialise and the first
  // evaluation use them. The inputs already read as 0 there, since default member initialisers run
  // before this body. The local `errors` takes compile messages and hides the member that gathers
  // run-time ones.
  explicit Instance(const char* text, double regDelay = 1e-9, std::FILE* trace = nullptr) {
    std::string errors;
    const auto compiled = albParseDefinition(text, nullptr, &errors);
    EXPECT_TRUE(compiled) << errors;
    if (!compiled)
      return;
    definition = albCopyDefinition(*compiled);
    run.host = this;
    run.digMinTime = 1e-12;
    run.outDelay = 1e-9;
    run.regDelay = regDelay;
    run.instanceName = "a1";
    run.traceFile = trace;
    albInitialise(*definition, run);
    albEvaluate(*definition, run, true);
  }
  // An event at `t` with the input bits `bits`.
  void at(double t, std::uint32_t bits) {
    // Has to come before inputs is overwritten; otherwise both words would be equal and no clock
    // edge could be seen.
    previous = inputs;
    inputs = bits;
    run.time = t;
    albEvaluate(*definition, run, false);
  }
  // With nothing sent yet this gives 0xdead, a value no test expects, so a missing output fails
  // the comparison.
  std::uint32_t lastValue() const { return outputs.empty() ? 0xdeadu : outputs.back().value; }

  std::uint32_t inputBits(int word, unsigned first, unsigned last) override {
    return word == 0 ? (inputs >> first) & mask(first, last) : 0;
  }
  std::uint32_t previousInputBits(int word, unsigned first, unsigned last) override {
    return word == 0 ? (previous >> first) & mask(first, last) : 0;
  }
  void setOutputs(std::uint32_t value, unsigned first, unsigned last, double delay, std::uint32_t enable) override {
    outputs.push_back({value, first, last, delay, enable});
  }
  void callAt(double time) override { calls.push_back(time); }
  void warning(const std::string& message) override { warnings.push_back(message); }
  void error(const std::string& message) override { errors.push_back(message); }
  static std::uint32_t mask(unsigned first, unsigned last) {
    const unsigned n = last - first + 1;
    // Shifting a 32-bit 1 by 32 places is undefined, so a full word gets its mask separately. Bits
    // 1 to 3 give n = 3 and the mask 7.
    return n >= 32 ? ~0u : (1u << n) - 1u;
  }

  std::unique_ptr<LogicDefinition> definition;
  LogicRunContext run;
  std::uint32_t inputs = 0, previous = 0;
  std::vector<Output> outputs;
  std::vector<double> calls;
  std::vector<std::string> warnings, errors;
};

TEST(LogicRun, CounterCountsAtRisingEdgesAfterItsDelay) {
  Instance a("port (delay=2n) q out[0:3]; edge (clock=in[4], delay=1n) cnt; cnt = cnt + 1; q = cnt;");
  ASSERT_EQ(a.outputs.size(), 1u); // the instantiation call sends q = 0
  EXPECT_EQ(a.outputs[0].value, 0u);
  EXPECT_EQ(a.outputs[0].delay, 2e-9);
  // The rising edge at 10 ns works out 0 + 1 but holds it back for the 1 ns delay, so all that
  // shows yet is a callback request for 11 ns.
  a.at(10e-9, 0x10);
  ASSERT_EQ(a.calls.size(), 1u);
  EXPECT_DOUBLE_EQ(a.calls[0], 11e-9);
  EXPECT_EQ(a.outputs.size(), 1u); // the count is still 0 at the edge
  a.at(a.calls.back(), 0x10);
  EXPECT_EQ(a.lastValue(), 1u);
  a.at(20e-9, 0x00);
  a.at(30e-9, 0x10);
  a.at(a.calls.back(), 0x10);
  EXPECT_EQ(a.lastValue(), 2u);
  // Turn k falls at 40 + 10k ns, rises at 45 + 10k ns and takes its callback 1 ns later, before
  // the next fall. Fifteen edges bring the count from 2 to 17, and the host receives 17 uncut
  // although the port has four bits.
  for (int edge = 0; edge < 15; ++edge) {
    a.at(40e-9 + edge * 10e-9, 0);
    a.at(45e-9 + edge * 10e-9, 0x10);
    a.at(a.calls.back(), 0x10);
  }
  EXPECT_EQ(a.lastValue(), 17u); // the pins show the low four bits
  EXPECT_EQ(a.outputs.back().first, 0u);
  EXPECT_EQ(a.outputs.back().last, 3u);
}

TEST(LogicRun, ZeroDelayEdgeRegisterChangesAtTheEdge) {
  Instance a("port o out[0:7]; edge (clock=in[0], delay=0, asyncdelay=0) q; q = 5; o = q;");
  // With no delay the register is written within the evaluation that sees the edge, so the later
  // statement o = q already reads 5 and no callback is requested.
  a.at(1e-9, 1);
  EXPECT_EQ(a.lastValue(), 5u);
  EXPECT_TRUE(a.calls.empty());
}

TEST(LogicRun, DelayBelowDigMinTimeIsStretched) {
  Instance a("edge (clock=in[0], delay=1f) q; q = 5;");
  a.at(1e-9, 1);
  ASSERT_EQ(a.calls.size(), 1u);
  // The definition asks for 1 fs, which is less than the 1 ps digMinTime set by Instance, so the
  // callback comes 1 ps after the edge.
  EXPECT_DOUBLE_EQ(a.calls[0], 1e-9 + 1e-12);
}

TEST(LogicRun, AsynchronousAssignmentsOverrideAndResetWinsOverSet) {
  // in[1] resets, in[2] sets; both at once: reset wins.
  Instance a("port o out[0:3]; edge (clock=in[0], delay=0) q; q := in[1] || in[2] ? (in[1] ? 0 : 9); q = q + 1; o = q;");
  struct Step {
    double t;
    std::uint32_t inputs;
    std::uint32_t q;
  } steps[] = {{1e-9, 1, 1},  {2e-9, 0, 1},         {3e-9, 1, 2},  {4e-9, 0x4, 9}, {5e-9, 0x5, 9},
               {6e-9, 0x6, 0}, {7e-9, 0x3, 0}, {8e-9, 0x0, 0}, {9e-9, 0x1, 1}};
  // The clock edges at 1 and 3 ns count to 1 and 2. At 5 ns an edge meets an active set and q
  // stays 9 instead of reaching 10; at 7 ns an edge meets an active reset and q stays 0. With both
  // released, the edge at 9 ns counts again.
  for (const Step& s : steps) {
    a.at(s.t, s.inputs);
    EXPECT_EQ(a.lastValue(), s.q) << s.t;
  }
}

TEST(LogicRun, ClockPulseNarrowerThanMinclockCancelsTheChange) {
  Instance a("port o out[0:3]; edge (clock=in[0], delay=5n, minclock=2n) q; q = 3; o = q;");
  a.at(10e-9, 1);
  // The change was due at 15 ns, but a 1 ns pulse is shorter than the 2 ns minimum. The calls at
  // and after 15 ns show that it never arrives.
  a.at(11e-9, 0); // falls 1 ns after the edge
  a.at(15e-9, 0);
  a.at(16e-9, 0);
  EXPECT_EQ(a.lastValue(), 0u);
  a.at(20e-9, 1);
  a.at(23e-9, 0); // 3 ns wide: kept
  a.at(25e-9, 0);
  EXPECT_EQ(a.lastValue(), 3u);
}

TEST(LogicRun, DataChangeInsideTheHoldWindowChangesOnlyBitsStillChanging) {
  Instance a("port o out[0:3]; edge (clock=in[0], delay=5n, hold=2n) q; q = in[1:3] << 1; o = q;");
  a.at(10e-9, 0x1 | (0x2 << 1)); // q heads for 0b0100
  // Only bit 2 is on its way from 0 to 1, and the new data has it set too. Bits 1 and 3 were not
  // changing, so their new ones are ignored and q still ends at 4.
  a.at(11e-9, 0x1 | (0x7 << 1)); // within hold: data 0b1110; bits 2 still changing
  a.at(a.calls.back(), 0x1 | (0x7 << 1));
  EXPECT_EQ(a.lastValue(), 0x4u);
  a.at(20e-9, 0x0);
  a.at(30e-9, 0x1 | (0x5 << 1)); // q heads for 0b1010 from 0b0100
  a.at(31e-9, 0x1 | (0x0 << 1)); // data 0: bits 1, 2 and 3 were changing and take 0
  a.at(a.calls.back(), 0x1);
  EXPECT_EQ(a.lastValue(), 0x0u);
}

TEST(LogicRun, LevelRegisterFollowsWhileHighAndLateChangesBeforeTheFallAreCancelled) {
  Instance a("port o out[0:3]; level (clock=in[0], delay=5n, setup=2n, bitwise=0) q; q = in[1:3]; o = q;");
  a.at(10e-9, 0x1 | (0x3 << 1));
  a.at(a.calls.back(), 0x1 | (0x3 << 1));
  EXPECT_EQ(a.lastValue(), 3u); // followed while high
  // This change would be due at 25 ns, but the clock falls only 1 ns later, inside the 2 ns setup
  // time. The call at 26 ns lies past the due time to prove that q keeps 3.
  a.at(20e-9, 0x1 | (0x6 << 1)); // 1 ns before the fall: too late
  a.at(21e-9, 0x0 | (0x6 << 1));
  a.at(26e-9, 0x0 | (0x6 << 1));
  EXPECT_EQ(a.lastValue(), 3u);
  // Clock and data arrive together 4 ns ahead of the fall at 34 ns, which satisfies the setup
  // time, so the change still lands at 35 ns with the clock low.
  a.at(30e-9, 0x1 | (0x5 << 1)); // 5 ns before the fall: taken
  a.at(34e-9, 0x0 | (0x5 << 1));
  a.at(a.calls.back(), 0x0 | (0x5 << 1));
  EXPECT_EQ(a.lastValue(), 5u);
}

TEST(LogicRun, WidthCutsWrittenValues) {
  Instance a("port o out[0:7]; static (width=4) s; s = 0x1f; o = s;");
  a.at(1e-9, 0);
  EXPECT_EQ(a.lastValue(), 0xfu);
}

TEST(LogicRun, ReadOutsideARegisterWarnsOnceAndGivesZero) {
  Instance a("port o out[0:7]; static r[4] = 1, 2, 3, 4; o = r[in[0:3]] + 100;");
  a.at(1e-9, 2);
  EXPECT_EQ(a.lastValue(), 103u);
  // Indexes 5 and 6 lie outside r[0] to r[3], so the read gives 0 and the sum 100. Two overruns
  // must leave a single warning, and the valid read of r[3] afterwards works as before.
  a.at(2e-9, 5);
  EXPECT_EQ(a.lastValue(), 100u);
  a.at(3e-9, 6);
  a.at(4e-9, 3);
  EXPECT_EQ(a.lastValue(), 104u);
  ASSERT_EQ(a.warnings.size(), 1u);
  EXPECT_EQ(a.warnings[0], "Array overrun for register 'r' in instance 'a1'");
}

TEST(LogicRun, ARegisterWiderThanAWordIsRefused) {
  Instance wide("edge (clock=in[0], width=40) q; q = 7;");
  wide.at(1e-9, 1);
  // Comparing the whole list also proves that the message comes once, although the definition is
  // evaluated twice. A width of exactly 32 is still accepted.
  EXPECT_EQ(wide.errors, std::vector<std::string>{"Register 'q' in instance 'a1' is wider than 32 bits"});
  Instance word("edge (clock=in[0], width=32) q; q = 7;");
  word.at(1e-9, 1);
  EXPECT_TRUE(word.errors.empty());
}

TEST(LogicRun, TimingLargerThanDelayIsClippedWithWarnings) {
  Instance a("edge (clock=in[0], delay=1n, minclock=2n, hold=3n) q; level (clock=in[0], delay=1n, setup=2n) l; "
             "readonly r; q = 1; l = 1; r = 1;");
  a.at(1e-9, 1);
  a.at(2e-9, 0);
  // The list is compared whole, so the order counts and no warning may repeat over the three
  // evaluations.
  EXPECT_EQ(a.warnings, (std::vector<std::string>{"Min clock is larger than delay for register 'q' in instance 'a1'",
                                                  "Hold time is larger than delay for register 'q' in instance 'a1'",
                                                  "Setup time is larger than delay for register 'l' in instance 'a1'",
                                                  "Attempt to write readonly register 'r' in instance 'a1'"}));
}

TEST(LogicRun, UserAndDeviceValuesFeedRegistersAndQualifiers) {
  const double user[] = {7.9, 3e-9}, device[] = {42};
  std::string errors;
  const auto compiled = albParseDefinition(
      "port (delay=user[1]) o out[0:7]; port p out[8:15]; o = user[0] + device[0]; p = user[9];", nullptr, &errors);
  ASSERT_TRUE(compiled) << errors;
  // The throwaway definition only gets an Instance set up. The real one needs the user and device
  // values in the run context first, so it is swapped in and initialised again by hand.
  Instance a("x = 1;");
  a.definition = albCopyDefinition(*compiled);
  a.run.userValues = user;
  a.run.userCount = 2;
  a.run.deviceValues = device;
  a.run.deviceCount = 1;
  a.outputs.clear();
  albInitialise(*a.definition, a.run);
  albEvaluate(*a.definition, a.run, true);
  ASSERT_EQ(a.outputs.size(), 2u);
  // 7.9 + 42 is cut to 49, where rounding would give 50. user[9] lies beyond the two user values
  // and reads as 0, which p shows.
  EXPECT_EQ(a.outputs[0].value, 49u);
  EXPECT_DOUBLE_EQ(a.outputs[0].delay, 3e-9);
  EXPECT_EQ(a.outputs[1].value, 0u);
}

TEST(LogicRun, OutputsAreSentOnChangeAndAgainAfterRollBack) {
  Instance a("port o out[0:1]; o = 2;");
  a.at(1e-9, 0);
  a.at(2e-9, 0);
  EXPECT_EQ(a.outputs.size(), 1u);
  // The value is 2 before and after, yet the roll-back makes the next evaluation send it again.
  albRollBack(*a.definition, 1.5e-9);
  a.at(2e-9, 0);
  EXPECT_EQ(a.outputs.size(), 2u);
}

TEST(LogicRun, EnableStatementSendsValueWithItsEnableBits) {
  Instance a("port o out[0:3]; o.enable = in[0] ? 0xf : 0x3; o = 5;");
  ASSERT_EQ(a.outputs.size(), 1u);
  EXPECT_EQ(a.outputs[0].value, 5u);
  EXPECT_EQ(a.outputs[0].enable, 0x3u);
  // The value stays 5; the change of the enable bits from 0x3 to 0xf is enough to send the output
  // again.
  a.at(1e-9, 1);
  ASSERT_EQ(a.outputs.size(), 2u);
  EXPECT_EQ(a.outputs[1].enable, 0xfu);
  a.at(2e-9, 1);
  EXPECT_EQ(a.outputs.size(), 2u);
}

TEST(LogicRun, RollBackRestoresTheValueBeforeTheFirstChangeAfterItsTime) {
  std::FILE* trace = std::tmpfile();
  ASSERT_TRUE(trace);
  Instance a("port o out[0:7]; static s; s = s + 1; o = s;", 1e-9, trace);
  a.at(1e-9, 0);
  albAccept(*a.definition);
  a.at(2e-9, 0);
  a.at(3e-9, 0);
  EXPECT_EQ(a.lastValue(), 3u);
  // s was 1 at 1.5 ns, before the change at 2 ns, so the call at 2.5 ns counts from 1 to 2 and not
  // from 3 to 4.
  albRollBack(*a.definition, 1.5e-9);
  a.at(2.5e-9, 0);
  EXPECT_EQ(a.lastValue(), 2u);
  // A stream that was written needs a repositioning call before it may be read.
  std::rewind(trace);
  std::string text;
  for (int c; (c = std::fgetc(trace)) != EOF;)
    text.push_back(static_cast<char>(c));
  std::fclose(trace);
  EXPECT_EQ(text, "Trace File a1\n\nTime\t\ts\to\n"
                  "              0\t0\n"
                  "          1e-09\t1\t1\n"
                  "          2e-09\t2\t2\n"
                  "          3e-09\t3\t3\n"
                  "\nRoll back to         1.5e-09\n\n"
                  "        2.5e-09\t2\t2\n");
}

TEST(LogicRun, ArrayRegistersTraceTheirIndex) {
  std::FILE* trace = std::tmpfile();
  ASSERT_TRUE(trace);
  Instance a("port p out[0:7]; static q; static r[2]; q = 4; r[1] = 6; p = q + r[1];", 1e-9, trace);
  a.at(1e-9, 0);
  std::rewind(trace);
  char line[4][64] = {};
  for (auto& l : line)
    std::fgets(l, sizeof l, trace);
  std::fclose(trace);
  EXPECT_STREQ(line[2], "Time\t\tq\tr\tp\n");
  EXPECT_STREQ(line[3], "              0\t0\n");
}

TEST(LogicRun, PortsOutsideTheInstanceAreRefused) {
  struct Fit {
    const char* text;
    int inputs, outputs;
    bool fits;
  } fits[] = {{"out[5] = 1;", 1, 4, false},      {"out[3] = 1;", 1, 4, true},
              {"out[0] = in[40];", 33, 1, false}, {"out[0] = in[32];", 33, 1, true},
              {"edge (clock=in[7]) q; q = 1;", 4, 1, false}, {"x = in[2] + 1;", 2, 0, false}};
  // Indexes start at 0, so four outputs end at out[3] and 33 inputs at in[32]. A clock qualifier
  // counts as a use of its input as well.
  for (const Fit& f : fits) {
    Instance a(f.text);
    EXPECT_EQ(albCheckPorts(*a.definition, f.inputs, f.outputs, a.run), f.fits) << f.text;
    EXPECT_EQ(a.errors, f.fits ? std::vector<std::string>{}
                               : std::vector<std::string>{"Ports too small for logic definition of instance 'a1'"})
        << f.text;
  }
}

TEST(LogicRun, InstanceCopiesHaveTheirOwnRegisters) {
  LogicDefinitionStore store;
  std::string errors;
  LogicDefinition* first = store.compile("port o out[0:7]; static s; s = s + 1; o = s;", nullptr, &errors);
  LogicDefinition* second = store.compile("x = 1;", nullptr, &errors);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->name, "Source Def 1");
  EXPECT_EQ(second->name, "Source Def 2");
  Instance a("x = 1;"), b("x = 1;");
  // Both instances copy the same compiled definition. The instantiation evaluation is left out
  // here, so the calls of at() are the first to run it: two for a, one for b.
  for (Instance* i : {&a, &b}) {
    i->definition = albCopyDefinition(*first);
    i->outputs.clear();
    albInitialise(*i->definition, i->run);
  }
  a.at(1e-9, 0);
  a.at(2e-9, 0);
  b.at(1e-9, 0);
  EXPECT_EQ(a.lastValue(), 2u);
  EXPECT_EQ(b.lastValue(), 1u);
  EXPECT_EQ(store.instantiate(*first, "A1", nullptr)->name, "A1");
  // Stored as "A1" and found as "a1": the lookup ignores case.
  EXPECT_TRUE(store.find("a1"));
}

TEST(LogicRun, AnExpressionNestedToTheLimitIsCopiedAndEvaluated) {
  std::string text = "port i in[0]; port o out[0]; o = i";
  // Adds 9999 operators, & and | in turn. As all operands are i, the result equals i however the
  // operators are grouped.
  for (int k = 1; k < 10000; ++k)
    text += k % 2 ? " & i" : " | i";
  Instance a((text + ";").c_str());
  a.at(1e-9, 1);
  EXPECT_EQ(a.lastValue(), 1u);
  a.at(2e-9, 0);
  EXPECT_EQ(a.lastValue(), 0u);
}

} // namespace logic_run_test
