// What an expression-valued resistor parameter tells about itself: its
// display name, the value the device holds, and a fresh nominal value that
// is not handed to the device.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/ParameterExpression.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/expr/VariableContext.h"
#include "devices/resistors/Resistor.h"
#include "devices/support/ParamRows.h"
#include "devices/tests/PassiveTestCircuit.h"

using namespace passive_test;

namespace {

// Each test attaches expression text to a resistor or model parameter through the ordinary set
// calls, then checks what the resulting ParameterExpression reports against literal values. The
// helpers find that object by taking the last entry of the owner's list, so they rely on a new
// expression being appended at the back.
ParameterExpression& lastExpression(const ExpressionParamList* list) {
  EXPECT_NE(list, nullptr);
  return *list->entries().back();
}

ParameterExpression& instanceExpression(PassiveCircuit& c, DEVinstance* r, const char* param, const char* text) {
  IFparamValue value;
  value.setExpression(text);
  EXPECT_EQ(devif_SetInstanceParam(c, param, r, &value, -1), OK);
  return lastExpression(DEVinstanceExpressions(r));
}

ParameterExpression& modelExpression(PassiveCircuit& c, DEVmodel* model, const char* text) {
  IFparamValue value;
  value.setExpression(text);
  // The parameter id is derived from the field's offset in RESmodel, so this helper can set tc1
  // only.
  EXPECT_EQ(CKTsetModelParam(c, model, paramFieldId(offsetof(RESmodel, tc1)), &value, -1), OK);
  return lastExpression(DEVmodelExpressions(model));
}

TEST(ParameterInfo, DisplayNames) {
  PassiveCircuit c;
  CKTdefineParam(c, "s", 2.0);
  DEVinstance* r1 = c.add("Resistor", "R1", {"a", "0"});
  EXPECT_EQ(instanceExpression(c, r1, "resistance", "s*100").describe(c).str(), "R1") << "the value parameter";
  EXPECT_EQ(instanceExpression(c, r1, "tc1", "s/1000").describe(c).str(), "R1.tc1");

  DEVmodel* single = c.model("Resistor", "rone");
  c.add(single, "R2", {"a", "0"});
  EXPECT_EQ(modelExpression(c, single, "s").describe(c).str(), "R2.tc1") << "under its only instance";
  DEVmodel* shared = c.model("Resistor", "rtwo");
  c.add(shared, "R3", {"a", "0"});
  c.add(shared, "R4", {"a", "0"});
  // With two instances there is no single one to name, so the model's own name is the prefix.
  EXPECT_EQ(modelExpression(c, shared, "s").describe(c).str(), "rtwo.tc1");
  DEVmodel* unused = c.model("Resistor", "rnone");
  // No instance at all gives the model name too; only a count of exactly one switches to the
  // instance.
  EXPECT_EQ(modelExpression(c, unused, "s").describe(c).str(), "rnone.tc1");
}

TEST(ParameterInfo, CurrentValueIsTheDevicesAndEvaluateLeavesTheDeviceAlone) {
  PassiveCircuit c;
  CKTdefineParam(c, "s", 2.0);
  DEVinstance* r1 = c.add("Resistor", "R1", {"a", "0"});
  ParameterExpression& expression = instanceExpression(c, r1, "resistance", "s*100");
  // Writing the field directly bypasses the parameter code, so the device holds 50 while the
  // expression still yields 2*100 = 200, and the two sources can be told apart.
  resInstance(r1).resistance = 50;
  EXPECT_EQ(expression.currentValue(c), 50.0);
  EXPECT_EQ(expression.evaluate(c), 200.0);
  // Both the field and currentValue are read again, to catch an evaluate that stores its result.
  EXPECT_EQ(resInstance(r1).resistance, 50.0);
  EXPECT_EQ(expression.currentValue(c), 50.0);

  DEVinstance* r2 = c.add("Resistor", "R2", {"a", "0"});
  // The name nosuch is never defined here, yet setting the text must still return OK; the failure
  // shows up at evaluation, as 0.
  ParameterExpression& broken = instanceExpression(c, r2, "resistance", "2*nosuch");
  EXPECT_EQ(broken.evaluate(c), 0.0) << "an expression that does not evaluate";
}

} // namespace
