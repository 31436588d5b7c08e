// The parameter set and ask dispatch: device first, generic parameters,
// expression storage and folding, conversions by name, given flags and the
// field services for byte-position identifiers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/CktErrorList.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceLookup.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/ParameterExpression.h"
#include "kernel/expr/VariableContext.h"
#include "devices/ModelCreation.h"
#include "devices/tests/ParamTestDevices.h"

using namespace paramtest;

namespace {

// Holds a circuit with two device types, the resistor as type 0 and the source as type 1, each
// with one model and one instance. The two differ in what they answer themselves: the source has
// no value parameter and replies to the tolerance, and the resistor does the opposite.
class ParamDispatchTest : public ::testing::Test {
protected:
  ParamDispatchTest() : env(&resistor, &source) {
    c = env.circuit();
    EXPECT_EQ(CKTcreateModel(c, 0, &resModelRec, "rmod", "", "", false), OK);
    EXPECT_EQ(CKTcreateModel(c, 1, &srcModelRec, "vmod", "", "", false), OK);
    EXPECT_EQ(CKTcreateInstance(c, resModelRec, &r1, "R1", false), OK);
    EXPECT_EQ(CKTcreateInstance(c, srcModelRec, &v1, "V1", false), OK);
    // Clears the call counters after the circuit is built, so a test counts only the device calls
    // it causes itself.
    calls = Calls{};
  }

  IFparamValue real(double x) {
    IFparamValue v;
    v.setReal(x);
    return v;
  }
  IFparamValue expression(const char* text) {
    IFparamValue v;
    v.setExpression(text);
    return v;
  }
  // Reading does not empty the error list. Tests call this several times and compare growing
  // counts, so each result covers the messages since the circuit was made.
  std::vector<YString> errors() {
    std::vector<YString> out;
    CKTgetErrors(c, &out);
    return out;
  }
  // An instance without an expression list counts as zero, so tests need not care whether the list
  // was ever created.
  std::size_t expressionCount(DEVinstance* instance) {
    const ExpressionParamList* list = DEVinstanceExpressions(instance);
    return list ? list->entries().size() : 0;
  }

  // The devices come before env because it is built from their addresses; they are also destroyed
  // after it.
  ResDevice resistor;
  SrcDevice source;
  CircuitOn env;
  Circuit* c = nullptr;
  DEVmodel* resModelRec = nullptr;
  DEVmodel* srcModelRec = nullptr;
  DEVinstance* r1 = nullptr;
  DEVinstance* v1 = nullptr;
};

TEST_F(ParamDispatchTest, DeviceIsAskedBeforeTheGenericTolerance) {
  IFparamValue out;
  // The source answers the tolerance itself; the resistor leaves it to the
  // generic layer, which has none until one is given.
  EXPECT_EQ(CKTaskInstance(c, v1, PARAM_ID_TOL, &out, nullptr), OK);
  EXPECT_DOUBLE_EQ(out.real(), 0.5);
  // Being unknown to the device and not yet given, the tolerance is refused instead of being
  // reported as 0.
  EXPECT_EQ(CKTaskInstance(c, r1, PARAM_ID_TOL, &out, nullptr), E_BADPARM);

  IFparamValue tol = real(0.1);
  EXPECT_EQ(CKTsetInstanceParam(c, r1, PARAM_ID_TOL, &tol, -1), OK);
  EXPECT_EQ(devif_AskInstance(c, r1, PARAM_ID_TOL, &out), OK);
  EXPECT_DOUBLE_EQ(out.real(), 0.1);
  // The one call comes from the set above. The resistor turned the tolerance down, and only then
  // did the generic layer store it.
  EXPECT_EQ(calls.param, 1) << "the device is offered the tolerance first";
}

// The two parameters differ before they are given: asking for the match is an error, while asking
// for the lot succeeds with a null string. Callers must therefore test the lot's text for null.
TEST_F(ParamDispatchTest, MatchAndLotAreGenericAndLotAlwaysAnswers) {
  IFparamValue out;
  EXPECT_EQ(CKTaskInstance(c, r1, PARAM_ID_MATCH, &out, nullptr), E_BADPARM);
  EXPECT_EQ(CKTaskInstance(c, r1, PARAM_ID_LOT, &out, nullptr), OK);
  EXPECT_EQ(out.string(), nullptr);

  IFparamValue match = real(0.02);
  EXPECT_EQ(CKTsetInstanceParam(c, r1, PARAM_ID_MATCH, &match, -1), OK);
  EXPECT_EQ(CKTaskInstance(c, r1, PARAM_ID_MATCH, &out, nullptr), OK);
  EXPECT_DOUBLE_EQ(out.real(), 0.02);

  std::string lotText = "lotA";
  IFparamValue lot;
  lot.setString(lotText.c_str());
  EXPECT_EQ(CKTsetInstanceParam(c, r1, PARAM_ID_LOT, &lot, -1), OK);
  // Overwrites the caller's text with one of the same length. Had just the pointer been kept, the
  // next ask would return "gone".
  lotText = "gone";
  EXPECT_EQ(CKTaskInstance(c, r1, PARAM_ID_LOT, &out, nullptr), OK);
  EXPECT_STREQ(out.string(), "lotA") << "the lot name is the circuit's own copy";
}

// The source has no value parameter that a tolerance could apply to, so setting one fails even
// though asking the source for its tolerance works.
TEST_F(ParamDispatchTest, ToleranceNeedsAValueParameter) {
  IFparamValue tol = real(0.1);
  EXPECT_EQ(CKTsetInstanceParam(c, v1, PARAM_ID_TOL, &tol, -1), E_BADPARM);
  EXPECT_EQ(CKTsetInstanceParam(c, v1, PARAM_ID_MATCH, &tol, -1), E_BADPARM);
  // The rarely used part of the instance may not exist at all, so either its absence or a clear
  // flag shows that nothing was stored.
  EXPECT_TRUE(!v1->ext->rare() || !v1->ext->rare()->tolGiven);
}

TEST_F(ParamDispatchTest, ExpressionsForGenericParametersAreRefusedOncePerInstance) {
  // The text is compared whole, line breaks included, so any change of wording in the message has
  // to be made here too.
  const char* expected = "Instance 'R1': Expressions cannot be used for 'tol', 'match' or 'lot' parameters.\n"
                         "Instead you should use an expression for the device value containing distribution\n"
                         "functions such as UNIF or GAUSS";
  // Tries the three identifiers and then the match again. All four attempts are refused with the
  // same code, but together they leave one message, so the code and not the error list tells a
  // caller of each refusal.
  for (int id : std::initializer_list<int>{PARAM_ID_MATCH, PARAM_ID_TOL, PARAM_ID_LOT, PARAM_ID_MATCH}) {
    IFparamValue e = expression("gauss(0.1)");
    EXPECT_EQ(CKTsetInstanceParam(c, r1, id, &e, -1), E_BADPARM) << id;
  }
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_STREQ(errors()[0].c_str(), expected);
  IFparamValue e = expression("gauss(0.1)");
  // The note that a message was already given belongs to the instance, not to the circuit or the
  // parameter.
  EXPECT_EQ(CKTsetInstanceParam(c, v1, PARAM_ID_MATCH, &e, -1), E_BADPARM);
  EXPECT_EQ(errors().size(), 2u) << "a second instance gets its own message";
  EXPECT_EQ(expressionCount(r1), 0u);
}

TEST_F(ParamDispatchTest, AnExpressionIsStoredAndReplacesTheEarlierOne) {
  IFparamValue first = expression("rbase*2");
  IFparamValue second = expression("rbase*3");
  EXPECT_EQ(CKTsetInstanceParam(c, r1, kRes, &first, -1), OK);
  // PARAM_ID_VALUE is turned into kRes before the expression is stored. This is what lets it
  // replace the first entry; stored under the alias, there would be two entries for one field.
  EXPECT_EQ(CKTsetInstanceParam(c, r1, PARAM_ID_VALUE, &second, -1), OK);
  EXPECT_EQ(calls.param, 0) << "expressions are kept, not handed to the device";
  const ExpressionParamList* list = DEVinstanceExpressions(r1);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->entries().size(), 1u);
  const ParameterExpression& kept = *list->entries()[0];
  EXPECT_STREQ(kept.expressionText, "rbase*3");
  EXPECT_EQ(kept.paramId, kRes) << "the value alias stores under the value's own id";
  EXPECT_EQ(kept.instance, r1);
  EXPECT_EQ(kept.model, resModelRec);
  EXPECT_TRUE(DEVhasExpressionParams(r1));
  EXPECT_FALSE(DEVhasExpressionParams(v1));

  // Vector elements are separate parameters; a whole vector is no expression target.
  IFparamValue element = expression("k1");
  // Index 1 and index 2 count as separate targets, so each adds an entry to the one kept for kRes,
  // which makes three. Index -1 means the whole vector and leaves the count as it was.
  EXPECT_EQ(CKTsetInstanceParam(c, r1, kCoeffs, &element, 1), OK);
  EXPECT_EQ(CKTsetInstanceParam(c, r1, kCoeffs, &element, 2), OK);
  // The list pointer was fetched before these writes and is used again: new entries go into the
  // same list object.
  EXPECT_EQ(list->entries().size(), 3u);
  EXPECT_EQ(CKTsetInstanceParam(c, r1, kCoeffs, &element, -1), E_BADPARM);
  EXPECT_EQ(list->entries().size(), 3u);
}

// Callers hand expressions over in buffers they reuse; what is kept must
// not change with them.
TEST_F(ParamDispatchTest, StoredExpressionsKeepTheirOwnText) {
  std::string buffer = "rbase*2";
  IFparamValue instanceValue = expression(buffer.c_str());
  ASSERT_EQ(CKTsetInstanceParam(c, r1, kRes, &instanceValue, -1), OK);
  std::string modelBuffer = "tbase+1";
  IFparamValue modelValue = expression(modelBuffer.c_str());
  ASSERT_EQ(CKTsetModelParam(c, resModelRec, kTnom, &modelValue, -1), OK);
  // Fills the buffers with the same number of other characters, so a kept pointer into them would
  // now read x's or y's instead of the expression.
  buffer.assign(buffer.size(), 'x');
  modelBuffer.assign(modelBuffer.size(), 'y');
  EXPECT_STREQ(DEVinstanceExpressions(r1)->entries()[0]->expressionText, "rbase*2");
  EXPECT_STREQ(DEVmodelExpressions(resModelRec)->entries()[0]->expressionText, "tbase+1");
}

// "two" is a constant, so the expression is worked out at once and the device gets 2.0, with
// nothing stored. "swept" has a value too, 5.0, but it can change later, so the expression is kept
// and the field is not written.
TEST_F(ParamDispatchTest, AConstantParameterFoldsButASweptOneStaysAnExpression) {
  CKTdefineConstant(c, "two", 2.0);
  CKTdefineParam(c, YString("swept"), 5.0);
  IFparamValue folded = expression("two");
  EXPECT_EQ(CKTsetInstanceParam(c, r1, kRes, &folded, -1), OK);
  EXPECT_DOUBLE_EQ(res(r1)->resistance, 2.0);
  EXPECT_EQ(expressionCount(r1), 0u);

  IFparamValue swept = expression("swept");
  EXPECT_EQ(CKTsetInstanceParam(c, r1, kTc1, &swept, -1), OK);
  EXPECT_DOUBLE_EQ(res(r1)->tc1, 0.0);
  EXPECT_EQ(expressionCount(r1), 1u);
}

TEST_F(ParamDispatchTest, ValueAliasSetsAndAsksTheValueParameter) {
  EXPECT_EQ(CKTvalueParamId(c, 0), kRes);
  // -1 stands for a type without a value parameter, and it is the reason why setting the value
  // alias on v1 fails at the end of this test.
  EXPECT_EQ(CKTvalueParamId(c, 1), -1);
  IFparamValue five = real(5.0);
  EXPECT_EQ(CKTsetInstanceParam(c, r1, PARAM_ID_VALUE, &five, -1), OK);
  EXPECT_DOUBLE_EQ(res(r1)->resistance, 5.0);
  EXPECT_TRUE(res(r1)->resistanceGiven);
  IFparamValue out;
  EXPECT_EQ(CKTaskInstance(c, r1, PARAM_ID_VALUE, &out, nullptr), OK);
  EXPECT_DOUBLE_EQ(out.real(), 5.0);
  EXPECT_EQ(CKTsetInstanceParam(c, v1, PARAM_ID_VALUE, &five, -1), E_BADPARM);
}

// Setting by name looks up the declared type first and converts the value to it, unlike the setter
// by identifier, which is given a matching value in these tests.
TEST_F(ParamDispatchTest, SettingByNameConvertsToTheDeclaredType) {
  struct Case {
    const char* name;
    IFparamValue value;
    int result;
  };
  IFparamValue integer;
  integer.setInteger(3);
  IFparamValue realValue = real(2.7);
  // The integer 3 becomes 3.0 and the real 2.7 becomes 2. A scalar cannot become a whole vector,
  // which has its own error code. "nosuch" is not in the table, whereas "i" is there but cannot be
  // set, and both give E_BADPARM.
  std::vector<Case> cases = {
      {"resistance", integer, OK}, {"mode", realValue, OK}, {"label", realValue, OK},
      {"coeffs", realValue, E_BADPARM_TYPE}, {"nosuch", realValue, E_BADPARM}, {"i", realValue, E_BADPARM},
  };
  for (Case& k : cases)
    EXPECT_EQ(devif_SetInstanceParam(c, k.name, r1, &k.value, -1), k.result) << k.name;
  EXPECT_DOUBLE_EQ(res(r1)->resistance, 3.0);
  EXPECT_EQ(res(r1)->mode, 2) << "a real given to an integer is truncated";
  EXPECT_STREQ(res(r1)->label, "") << "a string parameter given no text gets the empty text";

  IFparamValue tol = real(0.05);
  // Generic parameters are reached by name as well, and case does not matter.
  EXPECT_EQ(devif_SetInstanceParam(c, "TOL", r1, &tol, -1), OK);
  ASSERT_NE(r1->ext->rare(), nullptr);
  EXPECT_DOUBLE_EQ(r1->ext->rare()->tol, 0.05);

  // An expression given by name is kept, not turned into the number 0.
  IFparamValue swept = expression("rbase*2");
  EXPECT_EQ(devif_SetInstanceParam(c, "tc1", r1, &swept, -1), OK);
  ASSERT_EQ(expressionCount(r1), 1u);
  EXPECT_STREQ(DEVinstanceExpressions(r1)->entries()[0]->expressionText, "rbase*2");
  EXPECT_DOUBLE_EQ(res(r1)->tc1, 0.0);
  IFparamValue element = expression("k1");
  // With an index the target is a single element, so a scalar expression is fine. Without one the
  // type check refuses it first, with E_BADPARM_TYPE, where the setter by identifier returns
  // E_BADPARM for the same request.
  EXPECT_EQ(devif_SetInstanceParam(c, "coeffs", r1, &element, 1), OK);
  EXPECT_EQ(expressionCount(r1), 2u);
  EXPECT_EQ(devif_SetInstanceParam(c, "coeffs", r1, &element, -1), E_BADPARM_TYPE);
  EXPECT_EQ(expressionCount(r1), 2u);
}

TEST_F(ParamDispatchTest, GivenFlagsAreMarkedAndTested) {
  // Starts as true, so the first answer of false shows that the function really wrote it.
  bool given = true;
  EXPECT_EQ(devif_TestInstanceParamGiven(c, kTc1, &given, r1, false), OK);
  EXPECT_FALSE(given);
  // The last argument asks for the flag to be marked. The old state is read before marking, so a
  // caller can test and mark in one call and still learn whether the parameter was given earlier.
  EXPECT_EQ(devif_TestInstanceParamGiven(c, kTc1, &given, r1, true), OK);
  EXPECT_FALSE(given) << "the answer is the flag before marking";
  EXPECT_EQ(devif_TestInstanceParamGiven(c, kTc1, &given, r1, false), OK);
  EXPECT_TRUE(given);

  IFparamValue w = real(2.0);
  EXPECT_EQ(CKTsetInstanceParam(c, r1, kWidth, &w, -1), OK);
  EXPECT_TRUE(res(r1)->widthGiven);
  // "i" has no flag; the resistor keeps its flags in its record, so that is no error.
  EXPECT_EQ(devif_TestInstanceParamGiven(c, kCurrent, &given, r1, true), OK);
  EXPECT_FALSE(given);
}

TEST_F(ParamDispatchTest, AStrictInstanceRefusesParametersWithoutAFlag) {
  // Gives the instance a flag array of its own, with one entry for each row of the parameter
  // table. From then on the instance is strict: a parameter without a given flag is an error.
  r1->ext->allocateGivenFlags(std::size(kResInstanceParms));
  bool given = true;
  EXPECT_EQ(devif_TestInstanceParamGiven(c, kCurrent, &given, r1, true), E_BADPARM);
  EXPECT_FALSE(given);
  IFparamValue x = real(1.0);
  EXPECT_EQ(CKTsetInstanceParam(c, r1, kCurrent, &x, -1), E_BADPARM);
  // The refusal comes before the device is asked, so the device never sees the value.
  EXPECT_EQ(calls.param, 0);
}

// A target looked up once writes as the general setter does: the same
// result, field, given flag and device calls, on lenient and strict
// instances, and each write counts as a change of the type.
TEST_F(ParamDispatchTest, APreparedRealWriteMatchesTheGeneralOne) {
  struct Case {
    const char* what;
    int id;
    bool strict;
    int result;
  };
  const Case cases[] = {
      {"the value", kRes, false, OK},
      {"another flagged field", kWidth, false, OK},
      {"the value on a strict instance", kRes, true, OK},
      {"a flagless parameter the device refuses", kCurrent, false, E_BADPARM},
      {"a flagless parameter on a strict instance", kCurrent, true, E_BADPARM},
  };
  int serial = 0;
  for (const Case& k : cases) {
    DEVinstance* pair[2] = {nullptr, nullptr};
    // Each case gets two fresh instances, one for each way of writing, so neither write can see
    // flags or fields left by the other. The running serial keeps the names distinct across the
    // cases.
    for (DEVinstance*& r : pair) {
      const std::string name = "RP" + std::to_string(serial++);
      ASSERT_EQ(CKTcreateInstance(c, resModelRec, &r, name.c_str(), false), OK);
      if (k.strict)
        r->ext->allocateGivenFlags(std::size(kResInstanceParms));
    }
    const std::uint64_t before = CKTparamChangeCount(c, 0);
    calls = Calls{};
    IFparamValue v = real(7.5);
    EXPECT_EQ(CKTsetInstanceParam(c, pair[0], k.id, &v, -1), k.result) << k.what;
    const int generalCalls = calls.param;
    // Cleared between the two writes so that their device calls can be compared one against the
    // other.
    calls = Calls{};
    EXPECT_EQ(CKTsetInstanceParamReal(c, CKTinstanceParamTarget(c, pair[1], k.id), 7.5), k.result) << k.what;
    EXPECT_EQ(calls.param, generalCalls) << k.what;
    // Both writes count, also in the two cases with kCurrent where they are refused. A changed
    // count therefore means that a write was tried, not that a field is different.
    EXPECT_EQ(CKTparamChangeCount(c, 0), before + 2) << k.what;
    bool given[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
      devif_TestInstanceParamGiven(c, k.id, &given[i], pair[i], false);
      // The field is read only where the write succeeded; a refused parameter has no written value
      // to compare.
      if (k.result == OK) {
        EXPECT_DOUBLE_EQ(*instanceField(pair[i], k.id), 7.5) << k.what;
      }
    }
    EXPECT_EQ(given[1], given[0]) << k.what;
    // Comparing the two flags alone would also pass if neither were ever marked, so the flag is
    // tied to the expected result as well.
    EXPECT_EQ(given[1], k.result == OK) << k.what;
  }
}

// A write through the descriptor a look-up by name gave marks the same given
// flag as the write by identifier, for an alias that shares its identifier
// with an earlier entry, and for a generic parameter outside the table.
TEST_F(ParamDispatchTest, AWriteByFoundDescriptorMatchesTheWriteByIdentifier) {
  struct Case {
    const char* name;
    bool strict;
  };
  // Most names appear as strict and lenient. The strict runs matter for "value", which shares its
  // identifier with "resistance", and for "tol", which has no row in the resistor's table and so
  // no place in the flag array.
  const Case cases[] = {{"resistance", true}, {"value", true}, {"w", true},   {"i", false},
                        {"i", true},          {"tol", false},  {"tol", true}, {"value", false}};
  constexpr std::size_t kFlags = std::size(kResInstanceParms);
  int serial = 0;
  for (const Case& k : cases) {
    const IFparamInfo* info = nullptr;
    ASSERT_TRUE(CKTdeviceDatabase(c)->instanceParamByName(k.name, 0, &info)) << k.name;
    DEVinstance* pair[2] = {nullptr, nullptr};
    for (DEVinstance*& r : pair) {
      const std::string name = "RF" + std::to_string(serial++);
      ASSERT_EQ(CKTcreateInstance(c, resModelRec, &r, name.c_str(), false), OK);
      if (k.strict)
        r->ext->allocateGivenFlags(kFlags);
    }
    // Each write has its own value object, so nothing the first one does to its argument can
    // affect the second.
    IFparamValue byId = real(0.5);
    IFparamValue byDescriptor = real(0.5);
    // The two setters act on different instances, so it does not matter which argument of the
    // comparison is evaluated first.
    EXPECT_EQ(CKTsetFoundInstanceParam(c, pair[1], *info, &byDescriptor, -1),
              CKTsetInstanceParam(c, pair[0], info->id, &byId, -1))
        << k.name;
    bool given[2] = {false, false};
    for (int i = 0; i < 2; ++i)
      devif_TestInstanceParamGiven(c, info->id, &given[i], pair[i], false);
    EXPECT_EQ(given[1], given[0]) << k.name;
    // Compares the complete arrays, not just the flag asked about, so a descriptor write that
    // marked the wrong row, such as the alias instead of the first entry, would be noticed.
    if (k.strict) {
      const std::vector<std::uint8_t> expected(pair[0]->ext->givenFlags, pair[0]->ext->givenFlags + kFlags);
      const std::vector<std::uint8_t> found(pair[1]->ext->givenFlags, pair[1]->ext->givenFlags + kFlags);
      EXPECT_EQ(found, expected) << k.name;
    }
  }
}

// Change counts are per type; a type beyond the device table reads the count
// over all types.
TEST_F(ParamDispatchTest, ChangeCountsMoveForTheTypeWrittenAndTheTotal) {
  const std::uint64_t resistors = CKTparamChangeCount(c, 0), sources = CKTparamChangeCount(c, 1);
  // Valid types run from 0 to numDeviceTypes - 1, so this index is the first one beyond the table.
  // A negative type is treated the same way, as the last check shows.
  const std::uint64_t total = CKTparamChangeCount(c, c->numDeviceTypes);
  IFparamValue w = real(2.0);
  EXPECT_EQ(CKTsetInstanceParam(c, r1, kWidth, &w, -1), OK);
  EXPECT_EQ(CKTsetInstanceParam(c, r1, kTc1, &w, -1), OK);
  // Two writes to different parameters of one instance add two: the count goes by writes, not by
  // instances changed.
  EXPECT_EQ(CKTparamChangeCount(c, 0), resistors + 2);
  EXPECT_EQ(CKTparamChangeCount(c, 1), sources);
  EXPECT_EQ(CKTparamChangeCount(c, c->numDeviceTypes), total + 2);
  EXPECT_EQ(CKTparamChangeCount(c, -1), total + 2);
}

TEST_F(ParamDispatchTest, FieldServicesStayInsideTheRecord) {
  IFparamValue value = real(7.5);
  // The identifier serves as the byte position of the field in the instance record. Writing
  // through it also marks the given flag, just as the normal setter does.
  EXPECT_EQ(devif_SetInstanceField(c, kWidth, &value, r1), OK);
  EXPECT_DOUBLE_EQ(res(r1)->width, 7.5);
  EXPECT_TRUE(res(r1)->widthGiven);
  IFparamValue out;
  EXPECT_EQ(devif_GetInstanceField(c, kWidth, &out, r1), OK);
  EXPECT_DOUBLE_EQ(out.payload.real, 7.5);

  // The record's size is the first position past its end, so it is the smallest offset that must
  // be refused there; -8 tests the other side, before the record.
  const int beyond = static_cast<int>(sizeof(ResInstance));
  for (int id : std::initializer_list<int>{PARAM_ID_TOL, PARAM_ID_VALUE, 9999, beyond, -8}) {
    EXPECT_EQ(devif_SetInstanceField(c, id, &value, r1), E_BADPARM) << id;
    EXPECT_EQ(devif_GetInstanceField(c, id, &out, r1), E_BADPARM) << id;
  }
  // The generic header is no device field: its links stay.
  EXPECT_EQ(devif_SetInstanceField(c, 0, &value, r1), E_BADPARM);
  EXPECT_EQ(r1->next, nullptr);
}

// Plug-ins reach these services through the host table: a null instance is
// refused, not followed.
TEST_F(ParamDispatchTest, HostServicesRefuseANullInstance) {
  IFparamValue value = real(1.0);
  // Set to true so that the refused call is seen to clear it; a caller that ignores the code then
  // reads "not given".
  bool given = true;
  EXPECT_EQ(devif_SetInstanceField(c, kWidth, &value, nullptr), E_BADPARM);
  EXPECT_EQ(devif_GetInstanceField(c, kWidth, &value, nullptr), E_BADPARM);
  EXPECT_EQ(devif_TestInstanceParamGiven(c, kWidth, &given, nullptr, true), E_BADPARM);
  EXPECT_FALSE(given);
  EXPECT_EQ(devif_SetInstanceParam(c, "w", nullptr, &value, -1), E_BADPARM);
  // Unlike the services above, filling defaults returns OK for a null instance: there is nothing
  // to fill.
  EXPECT_EQ(devif_DefaultInstanceFields(c, nullptr), OK);
}

TEST_F(ParamDispatchTest, DefaultsFillOnlyFieldsNotGiven) {
  IFparamValue r = real(10.0);
  EXPECT_EQ(CKTsetInstanceParam(c, r1, kRes, &r, -1), OK);
  // The resistance was given and keeps its 10.0, while tc1 and the width were not and take their
  // defaults of 0.25 and 1.0.
  EXPECT_EQ(devif_DefaultInstanceFields(c, r1), OK);
  EXPECT_DOUBLE_EQ(res(r1)->resistance, 10.0);
  EXPECT_DOUBLE_EQ(res(r1)->tc1, 0.25);
  EXPECT_DOUBLE_EQ(res(r1)->width, 1.0);
  EXPECT_EQ(res(r1)->mode, 0) << "identifiers of 10000 and above name no field";

  // Each pass follows the given flags as they are then: a field given since
  // the last pass keeps its value, one not given returns to its default.
  IFparamValue w = real(3.0);
  EXPECT_EQ(CKTsetInstanceParam(c, r1, kWidth, &w, -1), OK);
  // Written straight into the record, past the setter, so the given flag stays clear and the next
  // pass puts the default 0.25 back.
  res(r1)->tc1 = 7.0;
  EXPECT_EQ(devif_DefaultInstanceFields(c, r1), OK);
  EXPECT_DOUBLE_EQ(res(r1)->width, 3.0);
  EXPECT_DOUBLE_EQ(res(r1)->tc1, 0.25);
  EXPECT_DOUBLE_EQ(res(r1)->resistance, 10.0);
}

// A table naming fields beyond the record or inside the header: the defaults
// must not be written there.
struct ShortInstance {
  DEVinstance gen;
  double x;
};
// Only "x" names a real device field. "far" points at byte 4096, past this small record; "head"
// points at byte 0, inside the generic header; "tolish" lies at 10000 or above, where identifiers
// name no field. The three bad rows share the default 9.0.
constexpr IFparamInfo kShortParms[] = {
    {"x", static_cast<int>(offsetof(ShortInstance, x)), IF_REAL | IF_ASK | IF_SET, "PT_NONE",
     IFparamDefault::ofReal(4.0), 0, 0, 0, ""},
    {"far", 4096, IF_REAL | IF_SET, "PT_NONE", IFparamDefault::ofReal(9.0), 0, 0, 0, ""},
    {"head", 0, IF_REAL | IF_SET, "PT_NONE", IFparamDefault::ofReal(9.0), 0, 0, 0, ""},
    {"tolish", 10002, IF_REAL | IF_SET, "PT_NONE", IFparamDefault::ofReal(9.0), 0, 0, 0, ""},
};

TEST(ParamDispatchFields, DefaultsNeverLeaveTheDeviceFields) {
  SPICEdev device;
  device.name = "Short";
  // The row count is taken from the table, so all four rows are offered to the default pass,
  // including the three it has to skip.
  device.numInstanceParms = static_cast<int>(std::size(kShortParms));
  device.instanceParms = kShortParms;
  device.instSize = sizeof(ShortInstance);
  device.modelSize = sizeof(DEVmodel);
  CircuitOn env(&device);
  DEVmodel* model = nullptr;
  DEVinstance* instance = nullptr;
  ASSERT_EQ(CKTcreateModel(env.circuit(), 0, &model, "m", "", "", false), OK);
  ASSERT_EQ(CKTcreateInstance(env.circuit(), model, &instance, "s1", false), OK);
  // Kept as a pointer and later compared as one, so that a default written over the header's name
  // would show up without following a damaged pointer.
  const char* nameBefore = instance->name;
  EXPECT_EQ(devif_DefaultInstanceFields(env.circuit(), instance), OK);
  EXPECT_DOUBLE_EQ(reinterpret_cast<ShortInstance*>(instance)->x, 4.0);
  EXPECT_EQ(instance->next, nullptr);
  EXPECT_EQ(instance->name, nameBefore);
}

// Model parameters follow the same pattern as instance parameters: a value goes to the field and
// marks its flag, and an expression is stored while the field stays as it was.
TEST_F(ParamDispatchTest, ModelParametersMarkGivenAndKeepExpressions) {
  IFparamValue scale = real(2.0);
  EXPECT_FALSE(devif_IsModelParamGiven(c, kScale, resModelRec));
  EXPECT_EQ(CKTsetModelParam(c, resModelRec, kScale, &scale, -1), OK);
  EXPECT_DOUBLE_EQ(resModel(resModelRec)->scale, 2.0);
  EXPECT_TRUE(devif_IsModelParamGiven(c, kScale, resModelRec));
  // A model parameter without a given flag is refused outright, whereas an instance does so only
  // once it is strict.
  EXPECT_EQ(CKTsetModelParam(c, resModelRec, kInfo, &scale, -1), E_BADPARM) << "no flag: not settable";
  EXPECT_FALSE(devif_IsModelParamGiven(c, kInfo, resModelRec));

  IFparamValue e = expression("tbase+1");
  EXPECT_EQ(CKTsetModelParam(c, resModelRec, kTnom, &e, -1), OK);
  const ExpressionParamList* list = DEVmodelExpressions(resModelRec);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->entries().size(), 1u);
  // An expression of a model belongs to no instance; a null instance is how such an entry differs
  // from one stored for an instance, which carries both pointers.
  EXPECT_EQ(list->entries()[0]->instance, nullptr);
  EXPECT_EQ(list->entries()[0]->model, resModelRec);
  EXPECT_DOUBLE_EQ(resModel(resModelRec)->tnom, 0.0);

  // The source type does not take model parameters at all, which gives E_UNSUPP instead of the
  // E_BADPARM used for a single refused parameter.
  EXPECT_EQ(CKTsetModelParam(c, srcModelRec, kScale, &scale, -1), E_UNSUPP);
}

} // namespace

namespace {

TEST(ParamTypeConversion, ValuesTakeTheParameterTypeAndVectorsRefuseScalars) {
  // The descriptors are zeroed and then get just a type, so the results below depend on nothing
  // else in the table row.
  IFparamInfo real{}, integer{}, text{}, vector{};
  real.type = IF_REAL | IF_SET;
  integer.type = IF_INTEGER | IF_SET;
  text.type = IF_STRING | IF_SET;
  vector.type = IF_REALVEC | IF_SET;
  IFparamValue three, twoPointSeven, converted;
  three.setInteger(3);
  twoPointSeven.setReal(2.7);

  ASSERT_TRUE(CKTconvertToParamType(real, three, &converted));
  EXPECT_EQ(converted.kind, IF_VALUE_REAL);
  EXPECT_EQ(converted.payload.real, 3.0);
  // 2.7 becomes 2, not 3: the fraction is cut off, not rounded. The kind changes along with the
  // payload, so a reader of the result picks the right member.
  ASSERT_TRUE(CKTconvertToParamType(integer, twoPointSeven, &converted));
  EXPECT_EQ(converted.kind, IF_VALUE_INTEGER);
  EXPECT_EQ(converted.payload.integer, 2) << "truncated, as C converts";
  ASSERT_TRUE(CKTconvertToParamType(text, three, &converted));
  EXPECT_STREQ(converted.payload.text, "") << "a number given for a text is empty text";
  // A scalar is not widened into a vector of one element. The caller has to test the result, since
  // the same output object still served the conversion before.
  EXPECT_FALSE(CKTconvertToParamType(vector, three, &converted));
}

} // namespace
