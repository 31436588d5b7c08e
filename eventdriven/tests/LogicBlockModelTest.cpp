// The code model d_logic_block on the engine: inputs packed into words (a
// pin above 31 in the second word, an unknown pin keeping its bit), outputs
// with enables (a disabled pin at high impedance with its last state), a
// definition reaching pins the instance lacks refused, and a model without
// a definition.
#include "eventdriven/tests/DigitalBench.h"

#include "kernel/CktErrorList.h"

namespace logic_block_model_test {

using namespace digital_bench;

constexpr double ns = 1e-9;

// A logic block of `inputs` input pins on nodes i0, i1, ... (pins 0 and the
// last driven by hand) and one output on "out".
struct BlockBench {
  BlockBench(const char* definition, int inputs) {
    first = bench.add(bench.model("d_pulldown", "drv", {{"strong", 1, true}}), "afirst", {{"i0"}});
    last = bench.add(bench.model("d_pulldown", "drv2", {{"strong", 1, true}}), "alast",
                     {{"i" + std::to_string(inputs - 1)}});
    DEVmodel* model = bench.model("d_logic_block", "blk", {{"out_delay", 2 * ns}, {"out_res", 0}});
    IFparamValue text;
    text.setString(definition);
    EXPECT_EQ(devif_SetModelParam(bench.circuit(), &bench.circuit().database(), "def", model, &text, -1), OK);
    std::vector<std::string> pins;
    for (int k = 0; k < inputs; ++k)
      pins.push_back("i" + std::to_string(k));
    block = bench.add(model, "ablk", {pins, {"out"}});
  }
  DigitalBench bench;
  MIFinstance* first;
  MIFinstance* last;
  MIFinstance* block;
};

TEST(LogicBlockModel, PinThirtyTwoIsBitZeroOfTheSecondWord) {
  BlockBench b("port o out[0]; o = in[32];", 33);
  ASSERT_TRUE(b.bench.operatingPoint());
  EXPECT_EQ(b.bench.name("out"), "0s");
  b.bench.drive(b.last, STATE_1, STRENGTH_S, 10 * ns);
  b.bench.runUntil(100 * ns, {"out"});
  EXPECT_EQ(b.bench.log, (std::vector<Change>{{12 * ns, "out", "1s"}}));
}

TEST(LogicBlockModel, UnknownInputKeepsItsBit) {
  BlockBench b("port o out[0]; o = in[0];", 2);
  ASSERT_TRUE(b.bench.operatingPoint());
  b.bench.drive(b.first, STATE_1, STRENGTH_S, 10 * ns);
  b.bench.runUntil(10 * ns, {"out"});
  b.bench.drive(b.first, STATE_U, STRENGTH_S, 20 * ns);
  b.bench.runUntil(20 * ns, {"out"});
  b.bench.drive(b.first, STATE_0, STRENGTH_S, 30 * ns);
  b.bench.runUntil(100 * ns, {"out"});
  EXPECT_EQ(b.bench.log, (std::vector<Change>{{12 * ns, "out", "1s"}, {32 * ns, "out", "0s"}}));
}

TEST(LogicBlockModel, DisabledPinIsHighImpedanceWithItsLastState) {
  BlockBench b("port o out[0]; o.enable = !in[0]; o = 1;", 2);
  ASSERT_TRUE(b.bench.operatingPoint());
  EXPECT_EQ(b.bench.name("out"), "1s");
  b.bench.drive(b.first, STATE_1, STRENGTH_S, 10 * ns);
  b.bench.runUntil(10 * ns, {"out"});
  b.bench.drive(b.first, STATE_0, STRENGTH_S, 20 * ns);
  b.bench.runUntil(100 * ns, {"out"});
  EXPECT_EQ(b.bench.log, (std::vector<Change>{{12 * ns, "out", "1z"}, {22 * ns, "out", "1s"}}));
}

TEST(LogicBlockModel, PinsBeyondTheInstanceAreRefused) {
  BlockBench b("port o out[0]; o = in[3];", 2);
  b.bench.operatingPoint();
  std::vector<YString> errors;
  CKTgetErrors(b.bench.circuit(), &errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(std::string(errors[0].c_str()).find("Ports too small for logic definition of instance 'ablk'"),
            std::string::npos);
}

} // namespace logic_block_model_test
