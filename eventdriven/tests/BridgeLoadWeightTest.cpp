// The load weights that the bridges set on their descriptors when the code
// models are installed; every other digital model keeps the default.
#include "codemodels/CodeModelOperations.h"
#include "eventdriven/tests/DigitalBench.h"

using namespace digital_bench;

TEST(BridgeLoadWeight, BridgesHaveTheirOwnWeights) {
  const std::pair<const char*, double> cases[] = {
      {"adc_bridge", 0.12}, {"adc_schmitt", 0.13}, {"dac_bridge", 0.17}, {"d_and", 0.2}, {"d_cap", 0.2}};
  DigitalBench bench;
  for (const auto& [type, weight] : cases) {
    DEVinstance* instance = nullptr;
    ASSERT_EQ(CKTcreateInstance(bench.circuit(), bench.model(type, type), &instance, type, false), OK);
    double found = 0;
    MIFweight(bench.circuit(), instance, &found);
    EXPECT_EQ(found, weight) << type;
  }
}
