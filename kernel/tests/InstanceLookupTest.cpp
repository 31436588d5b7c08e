// Instance creation and lookup, and the model services beside them.
#include "kernel/InstanceLookup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/CircuitStatistics.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// Alternates creation and lookup, because a lookup builds an index that the next creation makes
// out of date. The CKT and devif forms are mixed on purpose of the checks: both must work on the
// same instances.
TEST(InstanceLookup, CreatedInstancesAreFoundAfterEveryChange) {
  TestCircuit c;
  DEVmodel* model = addModel(c, testDevices().r2, "rmod");
  CKTaddToNameSpace(c, YString("R1"), NameSpaceNode); // a node of that name is no obstacle
  DEVinstance* r1 = nullptr;
  ASSERT_EQ(CKTcreateInstance(c, model, &r1, "R1", false), OK);
  EXPECT_EQ(r1->name, CKTinternName(c, "R1"));
  EXPECT_EQ(r1->multiplier, 1.0);
  EXPECT_EQ(model->instances, r1);

  // No valid type is negative here, so the later comparison shows that the lookup really wrote it.
  int type = -5;
  DEVinstance* found = nullptr;
  // Created as "R1" and looked up as "r1": instance names match without regard to case.
  EXPECT_EQ(CKTfindInstance(c, &type, &found, "r1", false), OK);
  EXPECT_EQ(found, r1);
  EXPECT_EQ(type, testDevices().r2);

  DEVinstance* r2 = nullptr;
  ASSERT_EQ(devif_CreateInstance(c, model, &r2, "R2", false), OK);
  EXPECT_EQ(model->instances, r2) << "linked at the head";
  EXPECT_EQ(r2->next, r1);
  // The type pointer may be null when the caller wants only the instance.
  EXPECT_EQ(devif_FindInstance(c, nullptr, &found, "R2", false), OK) << "the stale index was rebuilt";
  EXPECT_EQ(found, r2);

  type = 9;
  EXPECT_EQ(CKTfindInstance(c, &type, &found, "R3", false), E_NODEV);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(type, 9) << "the type is untouched when nothing is found";

  // The statistics charge each instance with its device's instSize, so two resistors must add up
  // to exactly twice that size.
  const std::uint64_t bytes = c->statistics->deviceBytes[testDevices().r2];
  EXPECT_EQ(bytes, 2u * static_cast<std::uint64_t>(testDevices().database.device(testDevices().r2)->instSize));
}

TEST(InstanceLookup, DuplicatesAndMissingModels) {
  TestCircuit c;
  DEVmodel* model = addModel(c, testDevices().r2, "rmod");
  DEVinstance* first = addInstance(c, model, "Rdup", {});
  DEVinstance* again = nullptr;
  // "RDUP" and "Rdup" are the same name. The call fails, yet it still hands back the existing
  // instance through the output pointer.
  EXPECT_EQ(CKTcreateInstance(c, model, &again, "RDUP", false), E_EXISTS);
  EXPECT_EQ(again, first);
  EXPECT_EQ(CKTcreateInstance(c, nullptr, &again, "Rx", false), E_NOMOD);
}

// The last argument of creation marks the instance as protected; the last argument of lookup asks
// for such instances to be hidden.
TEST(InstanceLookup, ProtectedInstancesCanBeHidden) {
  TestCircuit c;
  DEVmodel* model = addModel(c, testDevices().r2, "rmod");
  DEVinstance* secret = nullptr;
  CKTcreateInstance(c, model, &secret, "Rsecret", true);
  int type = 3;
  DEVinstance* found = nullptr;
  EXPECT_EQ(CKTfindInstance(c, &type, &found, "Rsecret", true), E_NODEV);
  // A hidden instance sets the type to -1, unlike an unknown name, which leaves the type as it
  // was. Both return E_NODEV with a null instance.
  EXPECT_EQ(type, -1);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(CKTfindInstance(c, &type, &found, "Rsecret", false), OK);
  EXPECT_EQ(found, secret);
}

TEST(InstanceLookup, InternalInstancesHaveNoTerminals) {
  TestCircuit c;
  DEVmodel* model = addModel(c, testDevices().r2, "rmod");
  DEVinstance* internal = nullptr;
  ASSERT_EQ(CKTcreateInternalInstance(c, model, &internal, "$$ddt_internal#1"), OK);
  EXPECT_TRUE(internal->ext->noTerminals);
  EXPECT_FALSE(internal->isProtected());
}

TEST(InstanceLookup, SideRecordsMarkTheIndexStale) {
  TestCircuit c;
  DEVmodel* model = addModel(c, testDevices().r2, "rmod");
  addInstance(c, model, "Ra", {});
  DEVinstance* found = nullptr;
  // The lookup is made for its side effect: it brings the index up to date, so the stale flag
  // starts out false.
  CKTfindInstance(c, nullptr, &found, "Ra", false);
  EXPECT_FALSE(CKTlocalData<InstanceLookupTable>(c)->stale);
  DEVinstanceExt* ext = devif_NewInstanceExt(c);
  EXPECT_EQ(ext->circuit, static_cast<Circuit*>(c));
  devif_DeleteInstanceExt(ext);
  // Checked only after the side record was both made and deleted, so this does not tell which of
  // the two steps set the flag.
  EXPECT_TRUE(CKTlocalData<InstanceLookupTable>(c)->stale);
  // Deleting a null side record must be accepted.
  devif_DeleteInstanceExt(nullptr);
}

TEST(InstanceLookup, ModelsNamesAndProtection) {
  TestCircuit c;
  DEVmodel* r = addModel(c, testDevices().r2, "rmod");
  DEVmodel* m = addModel(c, testDevices().m4, "mmod");
  DEVmodel* r2 = addModel(c, testDevices().r2, "rmod2");
  std::list<DEVmodel*> all;
  // A type of -1 collects the models of all types; 99 matches no type and leaves the list empty.
  CKTcollectModels(c, &all, -1);
  // Pushing at the head reverses the visiting order: rmod2 was visited first, then rmod, then
  // mmod. Within a type the newest model therefore heads the list.
  EXPECT_EQ(all, (std::list<DEVmodel*>{m, r, r2})) << "pushed at the head in type and list order";
  std::list<DEVmodel*> none;
  CKTcollectModels(c, &none, 99);
  EXPECT_TRUE(none.empty());

  DEVinstance* inst = addInstance(c, r, "Rn", {});
  const char* instanceName = nullptr;
  const char* modelName = nullptr;
  CKTinstanceNames(inst, &instanceName, &modelName);
  EXPECT_STREQ(instanceName, "Rn");
  EXPECT_STREQ(modelName, "rmod");
  YString name;
  CKTmodelName(nullptr, &name);
  EXPECT_TRUE(name.isEmpty());
  CKTmodelName(m, &name);
  EXPECT_EQ(name, YString("mmod"));
  EXPECT_FALSE(CKTisModelProtected(m));
  m->ext->isProtected = 1;
  EXPECT_TRUE(CKTisModelProtected(m));
  IFparamValue value;
  EXPECT_EQ(CKTaskModelParam(c, c->deviceDatabase, m, 1, &value), E_UNSUPP);
}

// A device whose model record holds two parameters after the header.
struct DefaultsDevice : SPICEdev {
  // Offsets count from the start of the model record, so the first parameter lies directly behind
  // the DEVmodel header.
  static constexpr int kFirst = static_cast<int>(sizeof(DEVmodel));
  // The first three entries fit the record. The last two point past its end, at 30000 and at
  // kFirst + 4096, and must not be written.
  inline static const IFparamInfo params[] = {
      {"given", kFirst, IF_REAL | IF_SET, "PT_NONE", IFparamDefault::ofReal(5.0), 0, 0, 0, ""},
      {"plain", kFirst + 8, IF_REAL | IF_SET, "PT_NONE", IFparamDefault::ofReal(2.5), 1, 0, 0, ""},
      {"count", kFirst + 16, IF_INTEGER | IF_SET, "PT_NONE", IFparamDefault::ofInteger(3), 2, 0, 0, ""},
      {"far", 30000, IF_REAL | IF_SET, "PT_NONE", IFparamDefault::ofReal(9.0), 3, 0, 0, ""},
      {"outside", kFirst + 4096, IF_REAL | IF_SET, "PT_NONE", IFparamDefault::ofReal(9.0), 4, 0, 0, ""},
  };
  DefaultsDevice() {
    name = "DEFAULTS";
    numModelParms = 5;
    modelParms = params;
    // Room for three fields of eight bytes, at kFirst, kFirst + 8 and kFirst + 16.
    modelSize = kFirst + 24;
  }
};

TEST(InstanceLookup, DefaultModelFieldsLeaveGivenAndOutOfRangeFieldsAlone) {
  DefaultsDevice device;
  TestDeviceTable database;
  database.addDevice(&device);
  Circuit* c = nullptr;
  CKTcreateCircuit(&c, &database, YString(), nullptr, 0);
  DEVmodel* model = DEVmodel::create(c, 0, "dm", device.modelSize);
  model->ext->allocateGivenFlags(5);
  // The given flag is found through the field's offset, not through the position in the table, and
  // a negative index would mean there is none.
  const int given = database.modelParamGivenIndex(DefaultsDevice::kFirst, model);
  ASSERT_GE(given, 0);
  model->ext->givenFlags[given] = 1;
  double* fields = reinterpret_cast<double*>(reinterpret_cast<char*>(model) + DefaultsDevice::kFirst);
  // Differs from the declared default of 5.0, so an overwritten field would show.
  fields[0] = 1.0;
  // The result equals the five declared parameters, not the two fields that receive a default
  // here.
  EXPECT_EQ(devif_DefaultModelFields(c, model), 5);
  EXPECT_EQ(fields[0], 1.0) << "given";
  EXPECT_EQ(fields[1], 2.5);
  EXPECT_EQ(fields[2], 3.0) << "integer default as a double";
  // The model was created directly and is destroyed by hand, while its circuit still exists.
  DEVmodel::destroy(model);
  CKTdeleteCircuit(c);
}

} // namespace
