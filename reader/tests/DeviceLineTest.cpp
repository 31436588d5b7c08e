// Device lines at read time: shapes, missing parts, model references, the
// charge form of capacitors, variable terminal counts and converters.
#include <gtest/gtest.h>

#include <string>

#include "reader/deck/DeviceLineConverter.h"
#include "reader/deck/ReadHandlers.h"
#include "reader/tests/support/DeckFixture.h"

namespace {

// Joins the names in the order the line refers to them, so a row can state both the references and
// their order: "Q1 c b e s mod" gives "s,mod", and a line without references gives an empty
// string.
std::string modelNames(const NetlistLine& line) {
  std::string names;
  for (const ModelDefRef& ref : line.modelRefs)
    names += (names.empty() ? "" : ",") + ref.getName().str();
  return names;
}

class DeviceLines : public DeckFixture {
protected:
  // Reads one line straight through readDeviceLine, without a whole netlist around it. Models and
  // the dialect that a read notes stay in the deck's current scope, so later reads in the same
  // test see them; several tests below depend on that order.
  NetlistLine read(const char* text) {
    NetlistLine line(text);
    bool needsPreprocessing = false;
    readDeviceLine(deck, line, nullptr, needsPreprocessing);
    EXPECT_FALSE(needsPreprocessing);
    return line;
  }
};

TEST_F(DeviceLines, ShapesValuesAndModelReferences) {
  // An empty messages or models string is a check too: the line must carry no message, or refer to
  // no model.
  struct Case {
    const char* input;
    const char* text;
    LineKind kind;
    const char* messages;
    const char* models;
  };
  const Case cases[] = {
      {"V1 a b", "V1 a b 0", lkDeviceV, "", ""},
      {"I1 a b", "I1 a b 0", lkDeviceI, "", ""},
      {"R1 a b", "R1 a b", lkDeviceR, "*** ERROR *** Missing value or model", ""},
      {"D1 a b", "D1 a b", lkDeviceD, "*** ERROR *** Missing model", ""},
      {"T1 a b c d", "T1 a b c d", lkDeviceT, "*** ERROR *** Missing value", ""},
      {"R1 a", "R1 a", lkDeviceR, "*** ERROR *** Missing nodes. This device has 2 terminals", ""},
      {"Q1 c b", "Q1 c b", lkDeviceQ, "*** ERROR *** Missing nodes. This device must have a minimum of 3 terminals", ""},
      {"Q1 c b e s mod", "Q1 c b e s mod", lkDeviceQ, "", "s,mod"},
      {"Q1 c b e mod", "Q1 c b e mod", lkDeviceQ, "", "mod"},
      {"R1 a b 10k", "R1 a b 10k", lkDeviceR, "", ""},
      {"R1 a b rmod", "R1 a b rmod", lkDeviceR, "", "rmod"},
      {"D1 a b 1N4148", "D1 a b 1N4148", lkDeviceD, "", "1N4148"},
      {"D1 a b 0", "D1 a b 0", lkDeviceD, "*** ERROR *** Missing or ambiguous model name", ""},
      {"R1 a b {r1}", "R1 a b {r1}", lkDeviceR, "", ""},
      {"R1 a b 'r1'", "R1 a b 'r1'", lkDeviceR, "", ""},
      {"C1 a b Q=v(a)*1p", "C1 a b Q=v(a)*1p", lkDeviceB, "", "Q"},
      {"C1 a b Q", "C1 a b Q", lkDeviceC, "", "Q"},
      {"U1 a b c mymodel w=1", "U1 a b c mymodel w 1", lkDeviceU, "", "mymodel"},
      {"U1 a b c mymodel params: w=1", "U1 a b c mymodel w 1", lkDeviceU, "", "mymodel"},
      {"U1", "U1", lkDeviceU, "*** ERROR *** Missing or ambiguous model name", ""},
      {"R1 a b <x y>", "R1 a b <x|y>", lkDeviceR, "", "<x|y>"},
      // Only the groups up to the value or model are rewritten.
      {"R1 a b 1k <x y>", "R1 a b 1k <x y>", lkDeviceR, "", ""},
      {"R1 a b <x y> <p q>", "R1 a b <x|y> <p q>", lkDeviceR, "", "<x|y>"},
      {"R1 a b rmod tc1=1", "R1 a b rmod tc1=1", lkDeviceR, "", "rmod"},
      {"A1 1 2 amp", "A1 1 2 amp", lkDeviceA, "", "amp"},
      {"A1", "A1", lkDeviceA, "*** ERROR *** No model name specified", ""},
      {"B1 a b v=1", "B1 a b v=1", lkDeviceB, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const NetlistLine line = read(c.input);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.messages, c.messages);
    EXPECT_EQ(modelNames(line), c.models);
  }
}

// The order of reads matters here: the charge form comes first and the native line second, and
// their disagreement makes the scope mixed.
TEST_F(DeviceLines, DialectsAndTerminalCounts) {
  const NetlistLine charge = read("C1 a b Q=v(a)*1p");
  EXPECT_EQ(charge.getDialect(), dialectChargeCapacitor);
  EXPECT_TRUE(charge.dialectFixed);
  const NetlistLine native = read("B1 a b v=1");
  EXPECT_EQ(native.getDialect(), dialectNative);
  EXPECT_TRUE(native.dialectFixed);
  EXPECT_TRUE(deck.currentScope->dialectSeen);
  EXPECT_EQ(deck.currentScope->dialect, dialectMixed) << "a charge form and a native line differ";
  // The terminal count comes from the words between the device name and the model: a, b and c give
  // 3 for both limits.
  const NetlistLine device = read("U1 a b c mymodel w=1");
  EXPECT_EQ(device.minTerminals, 3);
  EXPECT_EQ(device.maxTerminals, 3);
}

// Compares the addresses of the definitions, not their names. "dmod" and "DMOD" must meet in one
// definition, so case is ignored and the scope holds one model after two reads. The same word on a
// Q line gets a definition of its own.
TEST_F(DeviceLines, ReferencesToOneNameShareOneDefinition) {
  const NetlistLine first = read("D1 a b dmod");
  const NetlistLine second = read("D2 c d DMOD");
  // The front() calls below need an entry in both lists, so the test stops here if one is empty.
  ASSERT_EQ(first.modelRefs.size(), 1u);
  ASSERT_EQ(second.modelRefs.size(), 1u);
  EXPECT_EQ(first.modelRefs.front().get(), second.modelRefs.front().get());
  EXPECT_EQ(first.modelRefs.front().getQualifier(), "");
  EXPECT_EQ(deck.currentScope->models.size(), 1u);
  const NetlistLine other = read("Q1 c b e dmod");
  EXPECT_NE(other.modelRefs.front().get(), first.modelRefs.front().get()) << "another line kind";
}

// Minimal converter for A lines with the word OTA at position 9, counting the device name as 0: in
// "A1 1 2 3 4 5 6 7 8 OTA" the eight nodes fill 1 to 8. Since matches() accepts everything, the
// kind, word and position given to the base decide alone.
class OtaConverter : public DeviceLineConverter {
public:
  OtaConverter() : DeviceLineConverter(lkDeviceA, "OTA", 9) {}
  ConvertedDevice getReplacement() override { return ConvertedDevice{lkDeviceU, "OTA", ""}; }
  bool matches(const NetlistLine&) override { return true; }
};

TEST_F(DeviceLines, ConverterTurnsAForeignFormIntoANativeLine) {
  addDeviceLineConverter(YRef<DeviceLineConverter>(new OtaConverter));
  const NetlistLine line = read("A1 1 2 3 4 5 6 7 8 OTA g=1");
  EXPECT_EQ(line.kind, lkDeviceU);
  EXPECT_EQ(line.text, "A1 1 2 3 4 5 6 7 8 $$OTA g 1");
  EXPECT_EQ(line.minTerminals, 8);
  EXPECT_EQ(line.maxTerminals, 8);
  EXPECT_EQ(modelNames(line), "$$OTA");
  // Differs in case from the line before and must reuse its model. The returned line is not
  // needed, since the scope's model list shows the effect.
  read("A2 1 2 3 4 5 6 7 8 ota g=2");
  int dollarModels = 0;
  // Counts over the whole scope, so a second $$OTA added by A2 would show. The model must be
  // defined although no .model line was read: the conversion supplies it.
  deck.currentScope->models.forEach([&](const ModelDefRef& model, const ModelDefRef&) {
    if (model.getName() == "$$OTA") {
      ++dollarModels;
      EXPECT_TRUE(model.isDefined());
    }
  });
  EXPECT_EQ(dollarModels, 1);
  const NetlistLine other = read("A3 1 2 3 4 5 6 7 OTA g=1");
  EXPECT_EQ(other.kind, lkDeviceA) << "the word stands at another position";
}

} // namespace
