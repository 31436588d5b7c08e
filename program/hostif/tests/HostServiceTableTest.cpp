// The host service table: every position filled with its host function, the
// device lookups it offers, and the program's own copy of the plug-in entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include <cstring>
#include <iterator>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/IFparamValue.h"
#include "devicetypes/ModelMapRegistration.h"
#include "runcontrol/Simulation.h"
#include "kernel/device/ParamDispatch.h"
#include "kernel/device/SPICEdev.h"
#include "program/hostif/HostServiceTable.h"
#include "loadservices/Breakpoints.h"
#include "loadservices/Truncation.h"
#include "devices/DeviceDatabase.h"
#include "devices/hostif/DeviceLookupServices.h"
#include "devices/hostif/ExtdevDllInterface.h"
#include "devices/hostif/HostInterfaceRegistry.h"
#include "devices/hostif/ModelFieldServices.h"
#include "devices/hostif/ModelTypeService.h"
#include "devices/tests/TestDevices.h"
#include "platform/support/YString.h"

// Exercises the host table as a plug-in would, by raw position and through its named fields, and
// calls some host functions directly. Many calls pass a null circuit, which sends them to
// process-wide state: the device database, the model map and the current simulation. Tests that
// add to that state take their entries out again, since later tests in the process share it. The
// plug-in entry is declared here with C linkage so that it binds to the program's export by its
// plain name.
extern "C" int extdev_InitialiseDllInterface(const ExtdevDllInterface* host);

namespace {

// Reads a slot by byte offset, without the field names, so position 64 is the pointer at byte 512.
// This holds only while every field is an 8-byte pointer with no padding between; memcpy avoids
// reading a function pointer through a void* lvalue.
void* entryAt(const ExtdevDllInterface* table, int position) {
  void* entry = nullptr;
  std::memcpy(&entry, reinterpret_cast<const char*>(table) + 8 * position, sizeof entry);
  return entry;
}

TEST(HostServiceTable, EveryPositionHoldsAFunction) {
  const ExtdevDllInterface* table = extdev_HostInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table, extdev_HostInterface()) << "one constant table";
  EXPECT_EQ(DEVhostInterface(), table) << "the table the device libraries hand to plug-ins";
  // 88 is the number of entries in the table, the last at byte 696. It must grow with the table,
  // or a new entry goes unchecked; beyond the end it would read foreign memory.
  for (int position = 0; position < 88; ++position)
    EXPECT_NE(entryAt(table, position), nullptr) << "position " << position;
  EXPECT_EQ(table->devif_GetAnalysisValue(nullptr), 0.0) << "no circuit, no running analysis";
}

TEST(HostServiceTable, NetlistPathIsTheCurrentSimulations) {
  RunRequest request;
  request.netlistPath = "/work/amp.cir";
  createCurrentSimulation(request);
  YString path;
  EXPECT_TRUE(extdev_HostInterface()->devif_GetNetlistPath(&path));
  EXPECT_EQ(path, YString("/work/amp.cir"));
  // The current simulation is process-wide. The checks above use EXPECT rather than ASSERT, so
  // this runs even when one fails.
  destroyCurrentSimulation(false);
}

TEST(HostServiceTable, TruncationFamilyStandsWherePluginsStoreItAsTheirTruncation) {
  const ExtdevDllInterface* table = extdev_HostInterface();
  // These three functions share one signature, so the compiler cannot notice them swapped; only
  // comparing addresses at fixed positions can.
  const struct {
    int position;
    int (*function)(DEVmodel*, Circuit*, TruncData*);
  } cases[] = {{16, devif_Trunc}, {17, devif_TruncExt}, {64, devif_TruncQuad}};
  for (const auto& c : cases)
    EXPECT_EQ(entryAt(table, c.position), reinterpret_cast<void*>(c.function)) << "position " << c.position;

  // The assignments also check at compile time that the table's fields have the types of the
  // descriptor's truncation members.
  SPICEdev descriptor;
  descriptor.DEVtrunc = table->devif_Trunc;
  descriptor.DEVtruncExt = table->devif_TruncExt;
  descriptor.DEVtruncQuad = table->devif_TruncQuad;
  EXPECT_EQ(descriptor.DEVtruncQuad, devif_TruncQuad);
}

// A device that asks for a breakpoint at a time that is not a finite number
// is refused, and the queue keeps its time order.
TEST(HostServiceTable, BreakpointsAtTimesThatAreNotFiniteAreRefused) {
  const ExtdevDllInterface* host = extdev_HostInterface();
  ScratchCircuit circuit;
  BreakSpec spec;
  int id = 0;
  // The later time goes in first, so the ascending list at the end shows ordering by time and not
  // by insertion.
  ASSERT_EQ(host->devif_SetBreak(circuit, 2e-6, &id, &spec), OK);
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    // Reset to 0 so that the -1 expected below must have been written by the refused call.
    id = 0;
    EXPECT_EQ(host->devif_SetBreak(circuit, bad, &id, &spec), E_PARMVAL) << bad;
    EXPECT_EQ(id, -1);
  }
  ASSERT_EQ(host->devif_SetBreak(circuit, 1e-6, &id, &spec), OK);
  std::vector<double> times;
  // An index past the last breakpoint is answered with infinity, which ends the loop: 1e-6, 2e-6,
  // then infinity at index 2.
  for (int index = 0;; ++index) {
    const double t = host->devif_GetBreak(circuit, index, &id, nullptr, nullptr);
    if (std::isinf(t))
      break;
    times.push_back(t);
  }
  EXPECT_EQ(times, (std::vector<double>{1e-6, 2e-6}));
}

TEST(HostServiceTable, DeviceLookupsUseTheProcessWideDatabaseWithoutACircuit) {
  DeviceDatabaseImp* global = DeviceDatabaseImp::instance();
  TestDevice device("HostTableLookup");
  ASSERT_EQ(global->addDevice(&device), 0);
  const ExtdevDllInterface* table = extdev_HostInterface();

  // The device was added as "HostTableLookup"; finding it in lower case shows that the lookup
  // ignores case.
  const int type = table->devif_FindDevice(nullptr, "hosttablelookup");
  ASSERT_GE(type, 0);
  SPICEdev* found = nullptr;
  EXPECT_TRUE(table->devif_GetDevice(nullptr, type, &found));
  EXPECT_EQ(found, &device);

  EXPECT_EQ(devif_FindDevice(nullptr, "NoSuchDevice"), -1);
  EXPECT_EQ(devif_FindDevice(nullptr, nullptr), -1);
  found = nullptr;
  // Success alone does not mean a device exists: an unused index also gives true, with the shared
  // empty device as the result.
  EXPECT_TRUE(devif_GetDevice(nullptr, global->deviceCount() + 5, &found)) << "an unused index";
  EXPECT_EQ(found, DeviceDatabaseImp::emptyDevice());
  // The database holds the address of the local device, so it must be emptied before that object
  // goes out of scope.
  global->clear();
}

// A test device whose model parameter operation stores reals at their field.
int storeModelReal(Circuit*, int id, IFparamValue* value, DEVmodel* model, IFparamValue*) {
  // Only reals are stored, so an integer handed on unconverted would be refused here.
  if (value->getKind() != IF_VALUE_REAL)
    return E_BADPARM;
  *IFfieldAddress(model, id, sizeof(TestResModel)) = value->real();
  return OK;
}

// Gives each test a registered device and a model of it whose scale starts at 2.5. The model is
// allocated at the size of TestResModel, which is what makes the cast in record() valid.
class HostModelServices : public ::testing::Test {
protected:
  void SetUp() override {
    device.DEVmodParam = storeModelReal;
    ASSERT_EQ(global->addDevice(&device), 0);
    type = global->findDevice("HostModelDevice");
    model = DEVmodel::create(nullptr, type, "m1", sizeof(TestResModel));
    ASSERT_NE(model, nullptr);
    record()->scale = 2.5;
    // One given flag for each entry of the parameter table; the test that expects scale to be
    // marked as given needs them.
    model->ext->allocateGivenFlags(std::size(kTestResModelParms));
  }
  void TearDown() override {
    // The model goes first, while its type index still names a registered device.
    DEVmodel::destroy(model);
    global->clear();
  }
  TestResModel* record() { return reinterpret_cast<TestResModel*>(model); }

  DeviceDatabaseImp* global = DeviceDatabaseImp::instance();
  TestDevice device{"HostModelDevice"};
  int type = -1;
  DEVmodel* model = nullptr;
};

TEST_F(HostModelServices, FieldsAreReadAndWrittenAtTheirPositionAndMarkedGiven) {
  IFparamValue value;
  value.setReal(0.0);
  EXPECT_EQ(devif_GetModelField(nullptr, kScaleId, &value, model), OK);
  EXPECT_EQ(value.real(), 2.5);
  value.setReal(7.0);
  EXPECT_EQ(devif_SetModelField(nullptr, kScaleId, &value, model), OK);
  EXPECT_EQ(record()->scale, 7.0);
  EXPECT_TRUE(devif_IsModelParamGiven(nullptr, kScaleId, model));
}

TEST_F(HostModelServices, IdentifiersOutsideTheRecordAreRefusedWithoutWriting) {
  // Identifiers are byte offsets, and a real takes 8 bytes. In a record of 100 bytes offset 92 is
  // the last that fits; 93 would touch byte 100, one past the end.
  const int beyond = static_cast<int>(sizeof(TestResModel)) - 7;
  IFparamValue value;
  value.setReal(9.0);
  for (int id : {-8, beyond, 10000, 20001}) {
    EXPECT_EQ(devif_SetModelField(nullptr, id, &value, model), E_BADPARM) << id;
    EXPECT_EQ(devif_GetModelField(nullptr, id, &value, model), E_BADPARM) << id;
  }
  EXPECT_EQ(record()->scale, 2.5);
}

TEST_F(HostModelServices, WritesIntoTheGenericHeaderAreRefusedButItCanBeRead) {
  DEVmodel* const next = model->next;
  const char* const name = model->name;
  IFparamValue value;
  value.setReal(9.0);
  // Tries each 8-byte slot lying wholly inside the generic header; a header of 24 bytes would give
  // 0, 8 and 16.
  for (int id = 0; id + 8 <= static_cast<int>(sizeof(DEVmodel)); id += 8)
    EXPECT_EQ(devif_SetModelField(nullptr, id, &value, model), E_BADPARM) << id;
  EXPECT_EQ(model->next, next);
  EXPECT_EQ(model->name, name);
  EXPECT_EQ(model->type, type);
  EXPECT_EQ(devif_GetModelField(nullptr, 0, &value, model), OK);
}

TEST_F(HostModelServices, ParametersSetByNameAreConvertedToTheirType) {
  IFparamValue value;
  value.setInteger(3);
  // The name matches in any case, and a null database works as well as the global one passed
  // below.
  EXPECT_EQ(devif_SetModelParam(nullptr, nullptr, "SCALE", model, &value, 0), OK);
  EXPECT_EQ(record()->scale, 3.0);
  EXPECT_EQ(devif_SetModelParam(nullptr, global, "info", model, &value, 0), E_BADPARM) << "ask-only";
  EXPECT_EQ(devif_SetModelParam(nullptr, global, "nosuch", model, &value, 0), E_BADPARM);
}

TEST(HostModelTypeService, MapsInstalledModelTypesAndGivesEmptyOtherwise) {
  DeviceMapRequest request;
  request.typeName = "hostifmapped";
  request.deviceName = "HostifMappedDevice";
  request.terminalCount = 2;
  request.letter = 'Y';
  ASSERT_EQ(registerDeviceModelType(*getModelMapTable(), request), 0);
  YString out = "old";
  EXPECT_EQ(devif_MapModelType(&out, "HOSTIFMAPPED", 0, nullptr), &out);
  EXPECT_EQ(out, "HostifMappedDevice");
  // The return value is the output string even when nothing is mapped, so a caller must test the
  // text for emptiness, not the pointer.
  EXPECT_EQ(devif_MapModelType(&out, "hostifunmapped", 0, nullptr), &out);
  EXPECT_EQ(out, "");
  removeModelMapEntries(*getModelMapTable(), "HostifMappedDevice");
}

// A null host leaves the copy made by the first call as it was; the answer is 0 either way.
TEST(HostServiceTable, ProgramEntryCopiesTheTableAndAnswersZero) {
  EXPECT_EQ(extdev_InitialiseDllInterface(extdev_HostInterface()), 0);
  EXPECT_EQ(extdev_InitialiseDllInterface(nullptr), 0);
}

} // namespace
