// The state machine from a state file in the engine: transitions on rising
// clock edges (also from U), the rows of a state searched in order with
// don't-care and unknown inputs, reset held and released, the ordering
// message, and the file faults reported as errors of the run.
#include <fstream>

#include "eventdriven/tests/DigitalBench.h"
#include "kernel/CktErrorList.h"

using namespace digital_bench;

namespace state_machine {

// Runs a d_state instance on state tables written to disk and watches its outputs q0 and q1.
// MachineBench wires the machine to three driven nodes for enable, clock and reset, and its at
// method moves one of them and runs the engine to that moment. Good tables are judged by the log
// of output changes, faulty ones by the circuit's error list and by text captured from stdout.
constexpr double ns = 1e-9;

std::string writeFile(const char* name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

void setText(DigitalBench& bench, DEVmodel* model, const char* name, const std::string& text) {
  IFparamValue v;
  v.setString(text.c_str());
  EXPECT_EQ(devif_SetModelParam(bench.circuit(), &bench.circuit().database(), name, model, &v, -1), OK);
}

// Copies the messages into plain strings, so a test can compare the whole list at once and notice
// a surplus error as well as a wrong one.
std::vector<std::string> errors(DigitalBench& bench) {
  std::vector<std::string> texts;
  for (const YString& t : CKTgetErrorList(bench.circuit())->errors.texts)
    texts.emplace_back(t.str());
  return texts;
}

// A two-bit counter that counts on clock edges while its enable is 1.
const char* const kCounter =
    "* two-bit counter with enable\n"
    "0 0s 0s 1 -> 1\n"
    "        0 -> 0\n"
    "1 1s 0s 1 -> 2\n"
    "        0 -> 1\n"
    "2 0s 1s 1 -> 3\n"
    "        0 -> 2\n"
    "3 1s 1s x -> 0\n"
    "\n";

// The file must already exist or be meant to fail, as its name is set on the model before the
// machine is added; it is read in the tests at the operating point. The machine's connections are,
// in order, the inputs, the clock, the reset and the outputs.
struct MachineBench {
  explicit MachineBench(const std::string& file) {
    clk = driver("clk");
    en = driver("en");
    rst = driver("rst");
    // The two delays differ so that a logged time tells its cause: 12 ns follows the clock edge at
    // 10 ns, 63 ns the reset at 60 ns.
    DEVmodel* m = bench.model("d_state", "counter", {{"clk_delay", 2 * ns}, {"reset_delay", 3 * ns}});
    setText(bench, m, "state_file", file);
    machine = bench.add(m, "acount", {{"en"}, {"clk"}, {"rst"}, {"q0", "q1"}});
  }
  // A strong pulldown holds the node low at the operating point until a test drives it otherwise.
  // The instance is named after its node, as in aclk for clk.
  MIFinstance* driver(const char* node) {
    return bench.add(bench.model("d_pulldown", "drv", {{"strong", 1, true}}), (std::string("a") + node).c_str(),
                     {{node}});
  }
  // The change is entered before the engine runs up to it, so calls must come in rising order of
  // time. Delayed output changes lie beyond that time and are logged by a later run, which is why
  // the counting test ends with a separate runUntil.
  void at(MIFinstance* d, int state, double time) {
    bench.drive(d, state, STRENGTH_S, time);
    bench.runUntil(time, {"q0", "q1"});
  }
  DigitalBench bench;
  MIFinstance *clk, *en, *rst, *machine;
};

TEST(DigitalStateMachine, CountsOnRisingEdgesAndResets) {
  MachineBench b(writeFile("counter.in", kCounter));
  ASSERT_TRUE(b.bench.operatingPoint());
  EXPECT_EQ(b.bench.name("q0"), "0s");
  EXPECT_EQ(b.bench.name("q1"), "0s");
  b.at(b.en, STATE_1, 5 * ns);
  b.at(b.clk, STATE_1, 10 * ns);  // 0 -> 1
  b.at(b.clk, STATE_0, 20 * ns);  // a falling edge: nothing
  b.at(b.clk, STATE_1, 30 * ns);  // 1 -> 2
  b.at(b.en, STATE_0, 35 * ns);
  b.at(b.clk, STATE_0, 40 * ns);
  b.at(b.clk, STATE_1, 50 * ns);  // the continuation row keeps 2
  b.at(b.rst, STATE_1, 60 * ns);  // reset: 0 after the reset delay
  b.at(b.en, STATE_1, 65 * ns);
  b.at(b.clk, STATE_0, 70 * ns);
  b.at(b.clk, STATE_1, 80 * ns);  // reset held: no count
  b.at(b.rst, STATE_0, 90 * ns);  // released: nothing changes
  b.at(b.clk, STATE_U, 100 * ns); // 1 -> U is no edge
  b.at(b.clk, STATE_1, 110 * ns); // U -> 1 is: 0 -> 1
  b.bench.runUntil(200 * ns, {"q0", "q1"});
  // Only outputs that really change are logged. Entering state 2 at 32 ns swaps 1s 0s for 0s 1s,
  // so both nodes appear; the reset at 63 ns lists q1 alone, because q0 was already low. The edge
  // at 50 ns keeps state 2 and leaves no entry.
  const std::vector<Change> expected = {{12 * ns, "q0", "1s"},  {32 * ns, "q0", "0s"}, {32 * ns, "q1", "1s"},
                                        {63 * ns, "q1", "0s"},  {112 * ns, "q0", "1s"}};
  EXPECT_EQ(b.bench.log, expected);
}

TEST(DigitalStateMachine, UnknownInputMatchesOnlyDontCare) {
  MachineBench b(writeFile("counter_u.in", kCounter));
  ASSERT_TRUE(b.bench.operatingPoint());
  b.at(b.en, STATE_U, 5 * ns);
  b.at(b.clk, STATE_1, 10 * ns); // state 0 has no row for an unknown enable
  b.bench.runUntil(50 * ns, {"q0", "q1"});
  // Without a matching row the machine stays in state 0, and the run goes on 40 ns past the edge,
  // well beyond the clock delay.
  EXPECT_TRUE(b.bench.log.empty());
}

TEST(DigitalStateMachine, InterleavedStateRowsGiveTheOrderingMessage) {
  // The two rows of state 0 are parted by the row of state 1. Rows of one state must stand
  // together.
  MachineBench b(writeFile("interleaved.in", "0 1s 0s 1 -> 1\n1 0s 1s 1 -> 0\n0 1s 0s 0 -> 0\n"));
  // Capture has to start before the operating point, since that is where the message is printed.
  testing::internal::CaptureStdout();
  b.bench.operatingPoint();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Instance: acount   Message: \n***ERROR***\nD_STATE: An error exists in the ordering of "
                     "states values\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(b.bench.name("q0"), "0u") << "the outputs are left untouched";
}

TEST(DigitalStateMachine, FileFaultsAreErrorsOfTheRun) {
  struct Case {
    std::string file;
    std::string error;
    // True where the file opens but its text is refused; these cases also print a line to stdout.
    bool readFailure;
  } cases[] = {
      {writeFile("continuation_first.in", "* rows\n  1 -> 1\n0 0s 0s 1 -> 0\n"),
       "Cannot read state file '" + testing::TempDir() +
           "continuation_first.in' for state machine 'acount': line 2: a continuation line comes before any "
           "state's full line",
       true},
      {writeFile("bad_code.in", "0 0s 0s 1 -> 1\n1 0s 0s 2 -> 0\n"),
       "Cannot read state file '" + testing::TempDir() +
           "bad_code.in' for state machine 'acount': line 2: unknown input value '2'",
       true},
      {testing::TempDir() + "no_such_file.in",
       "Cannot open file '" + testing::TempDir() + "no_such_file.in' for state machine 'acount': No such file or directory",
       false},
      {"", "Cannot open file '' for state machine 'acount': no file name given", false},
  };
  for (const Case& c : cases) {
    MachineBench b(c.file);
    testing::internal::CaptureStdout();
    b.bench.operatingPoint();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(errors(b.bench), std::vector<std::string>{c.error}) << c.file;
    // Comparing with the flag tests both ways: the extra line must appear after a failed read and
    // must be absent when the file could not be opened.
    EXPECT_EQ(out.find("D_STATE: state.in file was not read successfully.") != std::string::npos, c.readFailure)
        << out;
  }
}

TEST(DigitalStateMachine, MissingFileNameIsAnError) {
  DigitalBench bench;
  bench.add(bench.model("d_pulldown", "drv", {{"strong", 1, true}}), "aclk", {{"clk"}});
  // The empty lists leave the inputs and the reset unconnected.
  bench.add(bench.model("d_state", "nofile"), "amachine", {{}, {"clk"}, {}, {"q"}});
  bench.operatingPoint();
  EXPECT_EQ(errors(bench), std::vector<std::string>{"No file name specified for state machine 'amachine'"});
}

} // namespace state_machine
