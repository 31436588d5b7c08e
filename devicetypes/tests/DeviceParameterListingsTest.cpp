// Parameter listings of installed devices, by device and by instance letter.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "devicetypes/DeviceParameterListings.h"
#include "devicetypes/LineKind.h"
#include "devicetypes/ModelMapTable.h"
#include "platform/support/EngFormat.h"
#include "testsupport/TestDeviceTable.h"

namespace device_parameter_listings_test {

// Checks which parameters of an installed device are listed, and under which names. A fixture
// builds one device from two parameter arrays, installs it in a device table and maps the letter D
// to it; the tests then ask by device index or by letter. The arrays mix aliases, unlisted,
// output-only and non-real parameters, so that each listing has something to leave out.
constexpr int kSetAsk = IF_ASK | IF_SET;

// Two entries with the same number in the second field are one parameter under two names. Only
// "is" and "n" survive the listing: "js" repeats number 1, "lv" repeats number 2 of the integer
// "level", "hidden" is unlisted, "cond" can be asked but not set, and "vec" is a vector.
const IFparamInfo kModelParams[] = {
    {"is", 1, IF_REAL | kSetAsk, "", IFparamDefault::ofReal(1e-14), -1, 0, 0, ""},
    {"js", 1, IF_REAL | kSetAsk, "", IFparamDefault::ofReal(1e-14), -1, 0, 0, ""}, // alias of is
    {"level", 2, IF_INTEGER | kSetAsk, "", IFparamDefault::ofInteger(1), -1, 0, 0, ""},
    {"lv", 2, IF_REAL | kSetAsk, "", IFparamDefault::ofReal(1), -1, 0, 0, ""}, // alias of an integer
    {"n", 3, IF_REAL | kSetAsk, "", IFparamDefault::ofReal(1.5), -1, 0, 0, ""},
    {"hidden", 4, IF_REAL | kSetAsk | IF_UNLISTED, "", IFparamDefault::ofReal(2), -1, 0, 0, ""},
    {"cond", 5, IF_REAL | IF_ASK, "", IFparamDefault::ofReal(0), -1, 0, 0, ""},
    {"vec", 6, IF_REALVEC | kSetAsk, "", IFparamDefault::ofReal(0), -1, 0, 0, ""},
};

// "area" and "a" share number 10, "temp" is unlisted, "id" can only be asked and so counts as an
// output, and "off" is a flag, which no listing shows.
const IFparamInfo kInstanceParams[] = {
    {"area", 10, IF_REAL | kSetAsk, "", IFparamDefault::ofReal(1), -1, 0, 0, ""},
    {"a", 10, IF_REAL | kSetAsk, "", IFparamDefault::ofReal(1), -1, 0, 0, ""},
    {"temp", 11, IF_REAL | kSetAsk | IF_UNLISTED, "", IFparamDefault::ofReal(27), -1, 0, 0, ""},
    {"id", 12, IF_REAL | IF_ASK, "", IFparamDefault::ofReal(0), -1, 0, 0, ""},
    {"off", 13, IF_FLAG | kSetAsk, "", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
};

class DeviceParameterListings : public ::testing::Test {
protected:
  DeviceParameterListings() {
    diode.name = "ListDiode";
    diode.terms = 2;
    diode.modelParms = kModelParams;
    diode.numModelParms = std::size(kModelParams);
    diode.instanceParms = kInstanceParams;
    diode.numInstanceParms = std::size(kInstanceParams);
    devices.addDevice(&diode);
    index = devices.findDevice("ListDiode");
    // The order matters: a search at any level meets "Missing" first, and only a search at level 1
    // gets to the installed device.
    table.entries.emplace_back("D", "Missing", 2, lkDeviceD, false);
    table.entries.emplace_back("D", "ListDiode", 1, lkDeviceD, false);
  }
  std::vector<std::string> strings(const std::list<YString>& list) {
    std::vector<std::string> out;
    for (const YString& s : list)
      out.push_back(s.str());
    return out;
  }
  // The device table is handed the address of this descriptor, so the descriptor is declared first
  // and destroyed last.
  SPICEdev diode;
  TestDeviceTable devices;
  int index = -1;
  ModelMapTable table;
};

TEST_F(DeviceParameterListings, ModelParametersOncePerIdentifier) {
  std::list<YString> names, values;
  ASSERT_TRUE(listModelParameters(&devices, index, names, false));
  EXPECT_EQ(strings(names), (std::vector<std::string>{"IS", "N"})) << "the integer's real alias is not listed either";
  // The last argument switches from names to default values in the same order, so the first value
  // belongs to IS.
  ASSERT_TRUE(listModelParameters(&devices, index, values, true));
  EXPECT_EQ(values.size(), 2u);
  EXPECT_EQ(values.front(), sp_ConvertRealToJSEng(1e-14, 15, false));
  EXPECT_FALSE(listModelParameters(&devices, index + 7, names, false));
}

TEST_F(DeviceParameterListings, InstanceParametersAndOutputs) {
  const struct {
    bool outputs;
    bool unlisted;
    std::vector<std::string> expected;
  } cases[] = {
      {false, false, {"AREA"}},
      {false, true, {"AREA", "A", "TEMP"}},
      {true, false, {"ID"}},
  };
  // Asking for unlisted parameters brings back the alias "A" as well as "TEMP", so the
  // once-per-number rule holds only for the plain listing.
  for (const auto& c : cases) {
    std::list<YString> names;
    ASSERT_TRUE(listInstanceParameters(&devices, index, c.outputs, names, c.unlisted));
    EXPECT_EQ(strings(names), c.expected) << c.outputs << c.unlisted;
  }
}

TEST_F(DeviceParameterListings, ByLetterTriesOnlyTheFirstFittingEntry) {
  std::list<YString> names;
  EXPECT_TRUE(listLetterDeviceParameters(table, &devices, 'd', 1, false, names));
  EXPECT_EQ(strings(names), std::vector<std::string>{"AREA"});
  // Level -1 accepts any level, which makes the level 2 entry the first fit. The search does not
  // go on to the D entry behind it.
  EXPECT_FALSE(listLetterDeviceParameters(table, &devices, 'D', -1, false, names))
      << "the first D entry names a device that is not installed";
  for (char letter : {'X', 'U', 'A', '1'})
    EXPECT_FALSE(listLetterDeviceParameters(table, &devices, letter, -1, false, names)) << letter;
}

} // namespace device_parameter_listings_test
