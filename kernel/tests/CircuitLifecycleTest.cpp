// Creation, reset and deletion of circuits, the per-thread current circuit,
// the "CktCreated" hook, quad-precision time and the placeholder solver.
#include "kernel/Circuit.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/CircuitStatistics.h"
#include "kernel/OptionBlock.h"
#include "kernel/QuorvaneException.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/tests/TestCircuit.h"
#include "platform/support/AutoFunc.h"

namespace {

// Hook calls of the test's own thread (other tests create circuits on threads).
std::vector<void*> hookArguments;
// Calls are recorded only while this holds the id of the calling thread. A default-constructed id
// belongs to no running thread, so with that value nothing is recorded.
std::thread::id hookThread;
// The thread check comes before the push, so a hook call from another thread never touches the
// vector, which has no lock.
void recordCktCreated(void* argument) {
  if (std::this_thread::get_id() == hookThread)
    hookArguments.push_back(argument);
}
// This object has static lifetime, so the recorder is not confined to the one test that reads its
// results; hookThread switches the recording on and off.
AutoFunc recordCktCreatedHook("CktCreated", recordCktCreated, "recordCktCreated");

TEST(CircuitLifecycle, CreationSetsTheDocumentedStartState) {
  TestCircuit c(7);
  // The count is already 1 while the node list is still null, so a nonzero count does not prove
  // that a list exists.
  EXPECT_EQ(c->nodeCount, 1);
  EXPECT_EQ(c->nodeList, nullptr);
  // The 7 passed to TestCircuit is kept only as a hint; nodeCount above stays at 1.
  EXPECT_EQ(c->nodeCountHint, 7);
  EXPECT_EQ(c->numDeviceTypes, testDevices().database.deviceCount());
  // In kelvin: 27 degrees Celsius + 273.15 = 300.15.
  EXPECT_EQ(c->temperature, 300.15);
  EXPECT_EQ(c->sourceFactor, 1.0);
  EXPECT_EQ(c->integOrder, 1);
  EXPECT_EQ(c->matrixFlags, 4u) << "reset without a matrix";
  EXPECT_EQ(*c->title, YString("test circuit"));
  // Both names refer to one block, and reltol and incrementalIteration are pointers into it. That
  // is why the next checks compare addresses: a value changed in the block is seen through these
  // pointers at once.
  EXPECT_EQ(c->optionBlock, c->optionValues);
  EXPECT_EQ(c->reltol, &c->optionValues->reltol);
  EXPECT_EQ(c->incrementalIteration, &c->optionValues->enableIncrementalIteration);
  ASSERT_NE(c->statistics, nullptr);
  EXPECT_EQ(c->statistics->deviceBytes.size(), static_cast<std::size_t>(c->numDeviceTypes));
  // The per-type arrays have one entry for each registered device type, and every entry must start
  // as null because no model exists yet.
  for (int t = 0; t < c->numDeviceTypes; ++t) {
    EXPECT_EQ(c->modelLists[t], nullptr);
    EXPECT_EQ(c->deviceTypeData[t], nullptr);
  }
}

TEST(CircuitLifecycle, CircuitWithoutDeviceTypesDeletesCleanly) {
  TestDeviceTable empty;
  Circuit* c = nullptr;
  // With an empty table there are zero device types, so creation and deletion must both cope with
  // per-type data that has no entries.
  ASSERT_EQ(CKTcreateCircuit(&c, &empty, YString(), nullptr, 0), 0);
  EXPECT_EQ(c->numDeviceTypes, 0);
  EXPECT_EQ(CKTdeleteCircuit(c), 0);
}

TEST(CircuitLifecycle, ResetRestoresTheNumericState) {
  TestCircuit c;
  // Each field set from here down to inPseudoTransient gets a value different from the one
  // expected after the reset, so no check below can pass merely because the field was left alone.
  c->advanceTime(1.5);
  c->mode = 0x800;
  c->sweepAnalysisType = 3;
  c->integOrder = 2;
  c->sourceFactor = 0.5;
  c->nextEventTime = 1e30;
  c->timeStep = 1e-6;
  c->previousSteps[3] = 2e-6;
  c->inPseudoTransient = true;
  EXPECT_EQ(CKTresetCircuit(c), 0);
  EXPECT_EQ(c->time, 0.0);
  // The quad value is held apart from the double, so it is checked by itself: a reset of time
  // alone would leave 1.5 in the accumulator.
  EXPECT_TRUE(*c->timeQuad == 0);
  EXPECT_EQ(c->mode, 0u);
  EXPECT_EQ(c->sweepAnalysisType, 0);
  EXPECT_EQ(c->integOrder, 1);
  EXPECT_EQ(c->sourceFactor, 1.0);
  EXPECT_EQ(c->nextEventTime, 0.0);
  EXPECT_EQ(c->timeStep, 0.0);
  EXPECT_EQ(c->previousSteps[3], 0.0);
  EXPECT_FALSE(c->inPseudoTransient);
  EXPECT_EQ(c->matrixFlags, 4u);
}

TEST(CircuitLifecycle, CurrentCircuitIsTheNewestOfTheThread) {
  // Precondition for the exception test below: no earlier test may have left a circuit alive on
  // this thread.
  ASSERT_FALSE(hasCurrentCircuit());
  Circuit* out = nullptr;
  try {
    // A missing circuit is reported by an exception and not by a null result, so the failure line
    // is reached only if the call wrongly returns.
    currentCircuit(&out);
    ADD_FAILURE() << "no exception";
  } catch (const QuorvaneException& e) {
    EXPECT_EQ(e.code(), 8);
    EXPECT_STREQ(e.what(), "There is no current circuit available");
  }
  Circuit* first = nullptr;
  Circuit* second = nullptr;
  CKTcreateCircuit(&first, &testDevices().database, YString("a"), nullptr, 0);
  CKTcreateCircuit(&second, &testDevices().database, YString("b"), nullptr, 0);
  currentCircuit(&out);
  EXPECT_EQ(out, second);

  // Another thread has no current circuit of its own.
  bool otherHasOne = true;
  // The join finishes the other thread before otherHasOne is read, so the plain bool needs no
  // lock.
  std::thread([&] { otherHasOne = hasCurrentCircuit(); }).join();
  EXPECT_FALSE(otherHasOne);

  // Deleting the newest circuit makes the one before it current again: second goes, first is
  // current; first goes, none is left and the lookup throws again.
  CKTdeleteCircuit(second);
  currentCircuit(&out);
  EXPECT_EQ(out, first);
  CKTdeleteCircuit(first);
  EXPECT_FALSE(hasCurrentCircuit());
  EXPECT_THROW(currentCircuit(&out), QuorvaneException);
}

TEST(CircuitLifecycle, ThreadsCreateAndDeleteCircuitsAtOnce) {
  std::vector<std::thread> threads;
  // One counter per thread, so the threads write to different elements without a lock. The totals
  // are checked on the main thread after all joins.
  std::vector<int> wrongCurrent(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &wrongCurrent] {
      for (int i = 0; i < 50; ++i) {
        Circuit* mine = nullptr;
        CKTcreateCircuit(&mine, &testDevices().database, YString(), nullptr, 0);
        Circuit* current = nullptr;
        currentCircuit(&current);
        // Adds 1 whenever the lookup gives a circuit other than the one this thread just made. The
        // sum must stay 0 over the 50 rounds although three other threads create circuits at the
        // same time.
        wrongCurrent[t] += current != mine;
        CKTdeleteCircuit(mine);
      }
    });
  for (std::thread& t : threads)
    t.join();
  for (int w : wrongCurrent)
    EXPECT_EQ(w, 0);
}

TEST(CircuitLifecycle, CktCreatedHookRunsWithOneAndNull) {
  hookArguments.clear();
  // Must be set before the circuit is created, because the recorder drops calls from any thread
  // that is not named here.
  hookThread = std::this_thread::get_id();
  {
    TestCircuit c;
    ASSERT_EQ(hookArguments.size(), 1u);
    EXPECT_EQ(hookArguments[0], reinterpret_cast<void*>(1));
  }
  // Leaving the scope deleted the circuit, which called the hook a second time. The argument tells
  // the two events apart: 1 for creation, null for deletion.
  ASSERT_EQ(hookArguments.size(), 2u);
  EXPECT_EQ(hookArguments[1], nullptr);
  // Back to the id of no thread, so circuits made by later tests add nothing to the list.
  hookThread = {};
}

TEST(CircuitLifecycle, TimeAccumulatesInQuadPrecision) {
  TestCircuit c;
  double runningSum = 0.0;
  Quad quadSum = 0;
  // A million steps of 1e-9 should give 1e-3. The step has no exact binary form and each double
  // addition rounds, so the errors of the plain sum build up.
  for (int i = 0; i < 1000000; ++i) {
    c->advanceTime(1e-9);
    runningSum += 1e-9;
    // The double constant is widened here, not written as a quad literal, so this sum carries the
    // same step value that advanceTime receives.
    quadSum += static_cast<Quad>(1e-9);
  }
  // Exact equality is intended: both sides add in quad precision and round to double only once, at
  // the end.
  EXPECT_EQ(c->time, static_cast<double>(quadSum));
  EXPECT_NE(runningSum, c->time) << "a double running sum drifts";
  EXPECT_NEAR(c->time, 1e-3, 1e-15);

  // Saving, advancing by 1.0 and restoring must give back the total from before the 1.0, to the
  // last bit.
  c->saveTime();
  c->advanceTime(1.0);
  EXPECT_EQ(c->restoreTime(), static_cast<double>(quadSum));
  c->resetTime();
  EXPECT_EQ(c->time, 0.0);
}

TEST(CircuitLifecycle, PlaceholderSolverBeforeSetup) {
  TestCircuit c;
  // The solver object exists before any matrix does, so its methods must accept the null matrix
  // that is confirmed at the end of this test.
  EXPECT_STREQ(c->solver->getName(c->matrix), "None");
  EXPECT_EQ(c->solver->getSize(c->matrix), 0);
  EXPECT_TRUE(c->solver->supportsQuad(c->matrix));
  EXPECT_EQ(c->matrix, nullptr);
}

TEST(CircuitLifecycle, ScratchCircuitLivesForItsScope) {
  EXPECT_FALSE(hasCurrentCircuit());
  {
    ScratchCircuit scratch(&testDevices().database);
    ASSERT_NE(scratch.circuit(), nullptr);
    Circuit* current = nullptr;
    // A scratch circuit takes the place of the thread's current circuit like any other, and gives
    // it up when the scope ends.
    currentCircuit(&current);
    EXPECT_EQ(current, scratch.circuit());
    EXPECT_TRUE(scratch.circuit()->title->isEmpty());
  }
  EXPECT_FALSE(hasCurrentCircuit());
}

} // namespace

namespace {

// No device type has the index -1, so this value means that the hook has not run.
int typeDataDestroyed = -1;
// Each call overwrites the value, so after a deletion it holds the type that was handled last.
void destroyTypeData(Circuit*, int type, const SPICEdev*) { typeDataDestroyed = type; }
// The body does nothing because the test only needs the function pointer to be set: that is what
// puts a type on the group-load list.
int noGroupLoad(DEVmodel*, Circuit*, DEVmodel**) { return 0; }

// Fills in only the fields this test depends on. The model size is 8 bytes above the common
// record, which leaves room for data of the device's own.
struct GroupedDevice : SPICEdev {
  GroupedDevice(const char* deviceName, int group) {
    name = deviceName;
    loadGroup = group;
    modelSize = static_cast<int>(sizeof(DEVmodel)) + 8;
    DEVdestroyTypeData = destroyTypeData;
  }
};

TEST(CircuitLifecycle, ActiveTypesAndTypeDataFollowTheModelLists) {
  // The groups 2, 0, 2, 5 cover both filters: the 0 is dropped as not positive and the second 2 as
  // a repeat, leaving {2, 5}.
  GroupedDevice a("GA", 2), b("GB", 0), d("GD", 2), e("GE", 5);
  b.DEVgroupLoad = noGroupLoad;
  e.DEVgroupLoad = noGroupLoad;
  TestDeviceTable database;
  // The order of registration fixes the type indices used below: a is 0, b is 1, d is 2 and e is
  // 3.
  for (SPICEdev* dev : {static_cast<SPICEdev*>(&a), static_cast<SPICEdev*>(&b), static_cast<SPICEdev*>(&d),
                        static_cast<SPICEdev*>(&e)})
    database.addDevice(dev);
  Circuit* c = nullptr;
  CKTcreateCircuit(&c, &database, YString(), nullptr, 0);
  // Models are added out of order on purpose, so the ascending typeIndices checked below cannot
  // simply be the order of insertion.
  for (int type : {3, 0, 2, 1})
    addModel(c, type, "m");
  c->activeDeviceTypes->update(c);
  EXPECT_EQ(c->activeDeviceTypes->typeIndices, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(c->activeDeviceTypes->groups, (std::vector<int>{2, 5})) << "distinct positive groups in type order";
  std::vector<std::pair<int, const SPICEdev*>> groupLoads;
  for (const ActiveDeviceTypes::GroupLoadType& entry : c->activeDeviceTypes->groupLoadTypes)
    groupLoads.emplace_back(entry.type, entry.device);
  // Type 1 is listed although its load group is 0: this list depends on DEVgroupLoad being set,
  // not on the group number.
  EXPECT_EQ(groupLoads, (std::vector<std::pair<int, const SPICEdev*>>{{1, &b}, {3, &e}}))
      << "the types with a group load, each with its device";
  EXPECT_TRUE(c->activeDeviceTypes->valid);
  // The update above set the valid flag; this call clears it, so a user of the lists can tell that
  // they need another update.
  CKTinvalidateActiveTypes(c);
  EXPECT_FALSE(c->activeDeviceTypes->valid);

  typeDataDestroyed = -1;
  CKTdeleteCircuit(c);
  EXPECT_EQ(typeDataDestroyed, 3) << "types with models let their type data go, in ascending order";
}

// A device that frees its own records and counts it.
int ownFreedInstances = 0;
int ownFreedModels = 0;
// The hook takes over the release of the record, so it must destroy the instance itself after
// counting it.
void freeOwnInstance(Circuit*, DEVinstance* instance) {
  ++ownFreedInstances;
  DEVinstance::destroy(instance);
}
void freeOwnModel(Circuit*, DEVmodel* model) {
  ++ownFreedModels;
  DEVmodel::destroy(model);
}

// Sets both free hooks, so deleting a circuit has to go through this device to release its
// instances and models. The counters then show whether the device was found.
struct SelfFreeingDevice : SPICEdev {
  SelfFreeingDevice() {
    name = "SelfFreeing";
    instSize = static_cast<int>(sizeof(DEVinstance)) + 16;
    modelSize = static_cast<int>(sizeof(DEVmodel));
    DEVfreeInstance = freeOwnInstance;
    DEVfreeModel = freeOwnModel;
  }
};

TEST(CircuitLifecycle, ModelsAreFreedThroughTheCircuitsOwnDatabase) {
  // The device is known only to the circuit's database, not to any process-wide one.
  SelfFreeingDevice device;
  TestDeviceTable database;
  ASSERT_EQ(database.addDevice(&device), 0);
  Circuit* c = nullptr;
  ASSERT_EQ(CKTcreateCircuit(&c, &database, YString(), nullptr, 0), 0);
  DEVmodel* model = addModel(c, 0, "m");
  addInstance(c, model, "x1", {});
  addInstance(c, model, "x2", {});
  // Cleared just before the deletion, so the counts of 2 instances and 1 model come from this
  // circuit alone.
  ownFreedInstances = ownFreedModels = 0;
  CKTdeleteCircuit(c);
  EXPECT_EQ(ownFreedInstances, 2);
  EXPECT_EQ(ownFreedModels, 1);
}

} // namespace
