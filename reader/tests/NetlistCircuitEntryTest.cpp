// Circuit entry as the reader calls it: descriptions and contexts, the deck's
// copy of the model map, type kinds, configuration lines and .subckt headers.
#include <gtest/gtest.h>

#include "devicetypes/LineKind.h"
#include "devicetypes/ModelMapLookup.h"
#include "reader/entry/Circ.h"
#include "reader/entry/NetlistCircuitEntry.h"
#include "reader/entry/SubcktContext.h"
#include "reader/line/NetlistLine.h"
#include "reader/tests/support/EntryTestDevices.h"

namespace {

// Exercises the entry object through the calls the reader makes before and during circuit entry.
// The calls are independent of each other, except that a map copy has to be made before a
// configuration line can change it, and that a definition must exist before its header is parsed
// into it. The device database is passed into the calls that need it, so the tests can hand in
// their own small one.
class NetlistCircuitEntryTest : public ::testing::Test {
protected:
  NetlistCircuitEntry entry;
  entrytest::EntryDevices devices;
};

TEST_F(NetlistCircuitEntryTest, DeckCopyOfTheModelMapIsItsOwn) {
  std::shared_ptr<ModelMapTable> copy = entry.copyModelMapTable();
  // The count is taken before the line is applied; the comparison further down would otherwise
  // show nothing.
  const std::size_t processEntries = getModelMapTable()->entries.size();
  bool report = false;
  YString message;
  EXPECT_TRUE(entry.applyDeviceConfigLine(copy.get(), &devices.database, "modelName=zz,level=0,device=TRes", report,
                                          message));
  EXPECT_EQ(mapModelType(*copy, "zz", 0, ""), "TRes");
  EXPECT_EQ(getModelMapTable()->entries.size(), processEntries) << "the process-wide table is unchanged";
  // Without level and device the line is refused, and the reason is in message.
  EXPECT_FALSE(entry.applyDeviceConfigLine(copy.get(), &devices.database, "modelName=zz", report, message));
  EXPECT_NE(message.str().find("Line is incomplete or incorrect"), std::string::npos);
}

TEST_F(NetlistCircuitEntryTest, KindsOfModelTypeNames) {
  // An unknown name comes back with lkDeviceA, the same kind that TMos really has, so the kind
  // means something only when found is true.
  const struct {
    const char* name;
    bool found;
    std::int32_t kind;
  } cases[] = {{"SUBCKT", true, lkDeviceX}, {"npn", true, lkDeviceQ}, {"TMos", true, lkDeviceA},
               {"nothing", false, lkDeviceA}};
  for (const auto& c : cases) {
    const ModelTypeKind kind = entry.lookupModelTypeKind(&devices.map, &devices.database, c.name);
    EXPECT_EQ(kind.found, c.found) << c.name;
    EXPECT_EQ(kind.lineKind, c.kind) << c.name;
  }
}

TEST_F(NetlistCircuitEntryTest, SubcktHeaderPinsAndDefaults) {
  SubcktDefRef def = SubcktDefRef::create("amp", "");
  NetlistLine line{YString(".subckt amp in out vdd params: gain=10 bias={gain/2}")};
  // Names before params: become pins; the subcircuit's own name is not one of them. The braces
  // around gain/2 are removed from the stored expression.
  entry.parseSubcktHeader(def, &devices.database, line);
  EXPECT_EQ(def.get()->pinNames, (std::vector<YString>{"in", "out", "vdd"}));
  ASSERT_EQ(def.get()->params.size(), 2u);
  EXPECT_EQ(def.get()->params.front().name, "gain") << "defaults in the order of the line";
  EXPECT_EQ(def.get()->params.back().expression, "gain/2");
  EXPECT_EQ(line.messages, "");

  // A value that calls gauss puts its name among the local names, a plain value among the
  // parameter names. The latter list holds k alone, without the gain and bias read from the
  // header.
  entry.collectSubcktParamNames(def, &devices.database, "k=1 g=gauss(1,2,3)", false);
  EXPECT_EQ(def.get()->paramNames, std::list<YString>{"k"});
  ASSERT_EQ(def.get()->localNames.size(), 1u);
  EXPECT_EQ(def.get()->localNames.front().name, "g");
}

TEST_F(NetlistCircuitEntryTest, DescriptionsAndContexts) {
  std::unique_ptr<Circ> circ = entry.makeCirc("title", &devices.database, 5, 0);
  ASSERT_NE(circ, nullptr);
  EXPECT_NE(circ->circuit(), nullptr);
  EXPECT_EQ(circ->deviceDatabase(), &devices.database);
  NameSet globals{"vcc"};
  std::unique_ptr<SubcktContext> top = entry.makeSubcktContext(false, false, &globals);
  EXPECT_EQ(top->instancePath(), "");
  EXPECT_EQ(top->mapNodeName("n1", false), "n1");
  // The name after the # is one of the globals, so it maps to the bare global node name.
  EXPECT_EQ(top->mapNodeName("#vcc", false), "vcc");
}

} // namespace
