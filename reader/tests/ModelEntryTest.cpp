// Model records made when device lines first use them: one record per model,
// unknown parameters in the three modes, misplaced values, implied
// parameters, bins chosen by the device's fit test, and type resolution.
#include <gtest/gtest.h>

#include "reader/tests/support/EntryFixture.h"

namespace {

using entrytest::settingsOf;
using Strings = std::vector<std::string>;

// Enters device lines and checks the model records that come out of them. A test defines its
// models first, since a device line looks its model up when it is entered; the first line that
// uses a model creates the record, and later lines share it. What the record received is read back
// with settingsOf, in the order it was set, and problems through errors and warnings, which add up
// over the lines of one circuit.
class ModelEntryTest : public EntryFixture {};

// The second device adds nothing to the list, so the parameters are set once per record. The flag
// npn=1 is not in the text: it is implied by the type name and set after the parameters of the
// text.
TEST_F(ModelEntryTest, OneRecordPerModelFilledOnceWithItsImpliedTypeFlag) {
  defineModel("QMOD", lkDeviceQ, "NPN BF=100 IS=1e-15");
  EXPECT_EQ(enter("Q1 c b e QMOD"), "");
  EXPECT_EQ(enter("Q2 c b e QMOD"), "");
  EXPECT_EQ(settingsOf("QMOD"), (Strings{"bf=100", "is=1e-15", "npn=1"}));
  EXPECT_TRUE(errors().empty());
  EXPECT_TRUE(warnings().empty());
}

// Had the flag been implied again, pnp=1 would follow and undo the false of the text.
TEST_F(ModelEntryTest, TypeFlagGivenInTheTextIsNotImpliedAgain) {
  defineModel("QP", lkDeviceQ, "PNP pnp=false BF=50");
  EXPECT_EQ(enter("Q1 c b e QP"), "");
  EXPECT_EQ(settingsOf("QP"), (Strings{"pnp=0", "bf=50"}));
}

TEST_F(ModelEntryTest, UnknownParametersInTheThreeModes) {
  const struct {
    const char* option;
    Strings errors;
    Strings warnings;
  } cases[] = {
      {"", {}, {"Model 'QMOD': Unknown parameter 'XYZ'"}},
      {".options NoStopOnUnknownParam=FALSE", {"Model 'QMOD': Unknown parameter 'XYZ'"}, {}},
      {".options NoStopOnUnknownParam=TRUE", {}, {}},
      {".options NoStopOnUnknownParam=warn", {}, {"Model 'QMOD': Unknown parameter 'XYZ'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    // The recorded settings, the circuit and the models all outlive a single pass. Without the
    // reset, the QMOD record of the previous case would be reused and its settings and messages
    // would mix with the new ones.
    entrytest::clearSettings();
    circ = std::make_unique<CircuitDescription>("entry test", &devices.database, 10, false);
    models.clear();
    defineModel("QMOD", lkDeviceQ, "NPN BF=100 XYZ=3 VAF=50");
    // The first case has no option line and so shows the default, which gives the same result as
    // warn. Options are entered before the device line because they decide how the unknown
    // parameter is treated.
    if (*c.option) {
      EXPECT_EQ(options(c.option), "");
    }
    EXPECT_EQ(enter("Q1 c b e QMOD"), "");
    EXPECT_EQ(errors(), c.errors);
    EXPECT_EQ(warnings(), c.warnings);
    EXPECT_EQ(settingsOf("QMOD"), (Strings{"bf=100", "vaf=50", "npn=1"})) << "the value of XYZ is skipped";
  }
}

TEST_F(ModelEntryTest, MisplacedValuesAndMissingValues) {
  // The 7 comes before the first parameter, so its message has no location; the 5 follows BF=100
  // and is reported near BF; VAF ends the text without a value. BF is still set in spite of the
  // errors.
  defineModel("Q1M", lkDeviceQ, "NPN 7 BF=100 5 VAF");
  EXPECT_EQ(enter("Q1 c b e Q1M"), "");
  EXPECT_EQ(errors(), (Strings{"Error in model 'Q1M': Misplaced value '7'",
                               "Error in model 'Q1M': Misplaced value '5' located near parameter 'BF'",
                               "Error in model 'Q1M': No value given for 'VAF' parameter"}));
  EXPECT_EQ(settingsOf("Q1M"), (Strings{"bf=100", "npn=1"}));
}

TEST_F(ModelEntryTest, LevelAndLimitGroupsAreNotParameters) {
  // LEVEL only selects the device, and the limit group is skipped with both pairs of parentheses,
  // so min and max are not taken for parameters.
  defineModel("QL", lkDeviceQ, "NPN LEVEL=0 limit(ic) (min=0, max=1) BF=20");
  EXPECT_EQ(enter("Q1 c b e QL"), "");
  EXPECT_EQ(errors(), Strings{});
  EXPECT_EQ(settingsOf("QL"), (Strings{"bf=20", "npn=1"}));
  // An unclosed group runs to the end of the line, parameters and all.
  defineModel("QU", lkDeviceQ, "NPN limit(ic) (min=0 max=1 BF=20");
  EXPECT_EQ(enter("Q2 c b e QU"), "");
  EXPECT_EQ(errors(), Strings{});
  EXPECT_EQ(settingsOf("QU"), (Strings{"npn=1"}));
}

TEST_F(ModelEntryTest, BinsAreChosenByTheDevicesFitTest) {
  // The bins cover 0 to 1u and 1u to 10u. A length of 2u fits only the second and creates MN.2,
  // 0.5u fits only the first and creates MN.1, and 20u lies beyond both and is an error for the
  // instance.
  defineModel("MN", lkDeviceM, "nmos lmin=0 lmax=1u vto=0.5", "1");
  defineModel("MN", lkDeviceM, "nmos lmin=1u lmax=10u vto=0.7", "2");
  EXPECT_EQ(enter("M1 d g s b MN l=2u"), "");
  EXPECT_EQ(settingsOf("MN.2"), (Strings{"lmin=1e-06", "lmax=1e-05", "vto=0.7"}));
  EXPECT_TRUE(settingsOf("MN.1").empty()) << "a bin that does not fit makes no record";
  EXPECT_EQ(enter("M2 d g s b MN l=0.5u w=1u"), "");
  EXPECT_EQ(settingsOf("MN.1"), (Strings{"lmin=0", "lmax=1e-06", "vto=0.5"}));
  EXPECT_EQ(settingsOf("M2"), (Strings{"l=5e-07", "w=1e-06"}));

  EXPECT_EQ(enter("M3 d g s b MN l=20u"), "");
  EXPECT_EQ(errors(), Strings{"Cannot locate compatible bin for instance 'M3' using model 'MN'"});
}

TEST_F(ModelEntryTest, ExpressionForABinParameterAcceptsEveryBinAndTheLastWins) {
  defineModel("MN", lkDeviceM, "nmos lmin=0 lmax=1u", "1");
  defineModel("MN", lkDeviceM, "nmos lmin=1u lmax=10u", "2");
  // The length is an expression in braces and gives no number to compare, so neither range rules
  // its bin out and both records are created.
  EXPECT_EQ(enter("M1 d g s b MN l={len}"), "");
  EXPECT_FALSE(settingsOf("MN.1").empty());
  EXPECT_FALSE(settingsOf("MN.2").empty());
}

TEST_F(ModelEntryTest, TypesThatResolveToNoDeviceOrAnUnsupportedVersion) {
  // With version 2 on the npn rows, version=3 finds a device but not its version, while LEVEL=4
  // and NPNX find no device. Each failure leaves two messages: the cause and the failed creation.
  for (ModelMapEntry& e : devices.map.entries)
    if (e.typeName == "npn")
      e.version = "2";
  defineModel("QX", lkDeviceQ, "NPNX BF=1");
  defineModel("QLV", lkDeviceQ, "NPN LEVEL=4");
  defineModel("QV", lkDeviceQ, "NPN version=3");
  EXPECT_EQ(enter("Q1 c b e QX"), "");
  EXPECT_EQ(enter("Q2 c b e QLV"), "");
  EXPECT_EQ(enter("Q3 c b e QV"), "");
  EXPECT_EQ(errors(), (Strings{"Error in model 'QX': Unknown model type", "Unexpected error creating model 'QX'",
                               "Error in model 'QLV': Invalid value for 'level' parameter",
                               "Unexpected error creating model 'QLV'",
                               "Error in model 'QV': Unsupported version\nRemedy: specify supported version, omit "
                               "VERSION model parameter or specify \".options AnyVersion\"",
                               "Unexpected error creating model 'QV'"}));
  EXPECT_EQ(options(".options AnyVersion"), "");
  // The failed attempt by Q3 does not block the model: the same definition now gets its record,
  // and the error count stays at six.
  EXPECT_EQ(enter("Q4 c b e QV"), "");
  EXPECT_EQ(errors().size(), 6u) << "AnyVersion accepts the default version's device";
  EXPECT_EQ(settingsOf("QV"), Strings{"npn=1"});
}

} // namespace
