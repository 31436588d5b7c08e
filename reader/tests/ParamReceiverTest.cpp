// Parameter targets: what receivers collect for a device's bin-fit test, and
// how they differ from the model and instance records.
#include <gtest/gtest.h>

#include "reader/targets/SimulatorObject.h"
#include "reader/tests/support/EntryTestDevices.h"
#include "kernel/device/IFparamValue.h"

namespace {

// Compares the two sorts of parameter target. Receivers gather the numbers a device lists for its
// bin-fit test: `findParam` yields the descriptor that `setParam` needs, `allParamsGiven` tells
// when nothing more has to be read, and `canTestFit` whether the gathered values are usable
// numbers. The simulator objects answer the same calls but never report that everything is given.
class ParamReceiverTest : public ::testing::Test {
protected:
  entrytest::EntryDevices devices;
};

TEST_F(ParamReceiverTest, ReceiversFindOnlyTheNamesTheirDeviceLists) {
  InstanceParamReceiver line(&devices.database, devices.mos);
  ParamTarget target;
  // The lookup ignores case: "L" finds the keyword "l".
  EXPECT_TRUE(line.findParam(&devices.database, "L", target));
  EXPECT_STREQ(target.descriptor->keyword, "l");
  EXPECT_FALSE(line.findParam(&devices.database, "w", target)) << "the device knows w but does not list it";
  EXPECT_TRUE(line.isReceiver());
  EXPECT_TRUE(line.hasBinFitTest());
  // A receiver stands for no model or instance, so it has neither a target nor a name.
  EXPECT_EQ(line.getTarget(), nullptr);
  EXPECT_EQ(line.getName(), "");

  ModelParamReceiver model(&devices.database, devices.mos);
  EXPECT_TRUE(model.findParam(&devices.database, "lmax", target));
  EXPECT_FALSE(model.findParam(&devices.database, "vto", target));
}

TEST_F(ParamReceiverTest, ValuesAreCollectedUntilEveryListedNameIsGiven) {
  ModelParamReceiver model(&devices.database, devices.mos);
  ParamTarget lmin, lmax;
  ASSERT_TRUE(model.findParam(&devices.database, "lmin", lmin));
  ASSERT_TRUE(model.findParam(&devices.database, "lmax", lmax));
  IFparamValue value;
  // lmax is set first on purpose. The result must still be lmin, then lmax, {1e-6, 2e-6}, and so
  // follow the device's list and not the order of the calls.
  value.setReal(2e-6);
  EXPECT_EQ(model.setParam(nullptr, *lmax.descriptor, value, -1), 0);
  EXPECT_FALSE(model.allParamsGiven());
  value.setReal(1e-6);
  model.setParam(nullptr, *lmin.descriptor, value, -1);
  EXPECT_TRUE(model.allParamsGiven());
  EXPECT_EQ(model.getValues(), (std::vector<double>{1e-6, 2e-6})) << "in the device's order";
  EXPECT_TRUE(model.canTestFit());
}

TEST_F(ParamReceiverTest, AnExpressionMakesTheFitUntestable) {
  InstanceParamReceiver line(&devices.database, devices.mos);
  ParamTarget l;
  ASSERT_TRUE(line.findParam(&devices.database, "l", l));
  // An expression counts as given but has no number to compare yet, which is why the two questions
  // have different answers here.
  IFparamValue expression;
  expression.setExpression("len");
  line.setParam(nullptr, *l.descriptor, expression, -1);
  EXPECT_TRUE(line.allParamsGiven()) << "nothing more to read";
  EXPECT_FALSE(line.canTestFit());
}

TEST_F(ParamReceiverTest, DevicesWithoutTheTestHaveNoNames) {
  InstanceParamReceiver line(&devices.database, devices.resistor);
  ParamTarget target;
  EXPECT_FALSE(line.hasBinFitTest());
  EXPECT_FALSE(line.findParam(&devices.database, "value", target));
  // With no names listed there is nothing to wait for, so the answer is true from the start.
  EXPECT_TRUE(line.allParamsGiven());
  // A type index of -1 stands for no device; the receiver then behaves like one with an empty
  // list.
  InstanceParamReceiver none(&devices.database, -1);
  EXPECT_EQ(none.device(), nullptr);
  EXPECT_TRUE(none.allParamsGiven());
}

TEST_F(ParamReceiverTest, RecordsNeverSayEverythingIsGiven) {
  ModelSimulatorObject model(nullptr);
  InstanceSimulatorObject instance(nullptr, devices.resistor);
  EXPECT_FALSE(model.allParamsGiven());
  EXPECT_FALSE(instance.allParamsGiven());
  EXPECT_FALSE(model.isReceiver());
  EXPECT_EQ(model.getName(), "");
  ParamTarget target;
  EXPECT_TRUE(instance.findParam(&devices.database, "TC1", target));
}

} // namespace
