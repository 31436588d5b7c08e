// Per-circuit data objects: created once per circuit, one slot per name across
// circuits, phase hooks and resets from the highest slot down, a refusing
// phase stops the rest, deletion in descending slot order.
#include "kernel/CktLocalData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/tests/TestCircuit.h"

namespace {

// Tests ask a circuit for objects through CKTgetLocalDataObject, whose factories build Recorders
// that append their hook calls and their deletion to the shared log events; a test then compares
// the log with the expected order. The log, the creation counters and the slot variables are
// file-wide and outlive a circuit, so a test clears the log or zeroes a counter just before the
// action it checks. Order checks rely on one slot being higher than another, not on fixed slot
// numbers.
std::vector<std::string> events;
int factoryCalls = 0;

class Recorder : public CktLocalData {
public:
  explicit Recorder(const char* tag, bool refuse = false) : tag_(tag), refuse_(refuse) {}
  ~Recorder() override { events.push_back(std::string("delete ") + tag_); }
  void reset() override { events.push_back(std::string("reset ") + tag_); }
  // The call is logged before the answer is given, so an object that refuses still shows in the
  // log as having been visited.
  bool onJobPhase(Circuit*, JOB*, int phase, MessageHandler*) override {
    events.push_back(std::string("phase") + std::to_string(phase) + " " + tag_);
    return !refuse_;
  }
  void prepareThreads(Circuit*) override { events.push_back(std::string("prepare ") + tag_); }

private:
  // Only the pointer is kept, and the destructor still reads it, so the text must outlive the
  // object; the factories pass string literals.
  const char* tag_;
  bool refuse_;
};

int slotA = -1, slotB = -1, slotRefusing = -1;
CktLocalData* makeA(Circuit*) {
  ++factoryCalls;
  return new Recorder("A");
}
CktLocalData* makeB(Circuit*) { return new Recorder("B"); }
CktLocalData* makeRefusing(Circuit*) { return new Recorder("Refusing", true); }

TEST(CktLocalData, OneObjectPerCircuitAndNameCreatedOnce) {
  TestCircuit c;
  factoryCalls = 0;
  events.clear();
  CktLocalData* first = CKTgetLocalDataObject(c, "TestLocalA", makeA, &slotA);
  CktLocalData* again = CKTgetLocalDataObject(c, "TestLocalA", makeA, &slotA);
  EXPECT_EQ(first, again);
  EXPECT_EQ(factoryCalls, 1);
  EXPECT_STREQ(first->name, "TestLocalA");
  // Two requests were made, so a single entry shows that the second one did not prepare the object
  // again.
  EXPECT_EQ(events, std::vector<std::string>{"prepare A"});
  EXPECT_EQ(devif_GetLocalDataObject(c, "TestLocalA", makeA, &slotA), first);
}

TEST(CktLocalData, SlotIsSharedAcrossCircuitsAndVectorsGrowToAllNames) {
  TestCircuit a, b;
  CKTgetLocalDataObject(a, "TestLocalA", makeA, &slotA);
  const int slotOfA = slotA;
  CKTgetLocalDataObject(a, "TestLocalB", makeB, &slotB);
  // Circuit b asks only for this name, in lower case, and must land in the slot that circuit a's
  // request gave it.
  CktLocalData* inB = CKTgetLocalDataObject(b, "testlocala", makeA, &slotA);
  EXPECT_EQ(slotA, slotOfA);
  // b never asked for TestLocalB, so its entry must exist but be null; the size check covers the
  // two indexed reads below.
  EXPECT_GT(b->localData.size(), static_cast<std::size_t>(slotB)) << "room for every name known";
  EXPECT_EQ(b->localData[slotOfA], inB);
  EXPECT_EQ(b->localData[slotB], nullptr);
}

TEST(CktLocalData, NameAskedAfterTheIndexIsDroppedGetsAFreshSlot) {
  TestCircuit c;
  int before = -1, after = -1;
  CktLocalData* first = CKTgetLocalDataObject(c, "TestLocalBeforeExit", makeB, &before);
  // The circuit still holds the first object while the index goes. If numbering then restarted
  // over used slots, the new name could get the slot in before, find that object there and never
  // call makeA.
  CKTdeleteLocalDataIndex();
  factoryCalls = 0;
  CktLocalData* second = CKTgetLocalDataObject(c, "TestLocalAfterExit", makeA, &after);
  EXPECT_EQ(factoryCalls, 1) << "the new name must not be handed another name's object";
  EXPECT_NE(after, before);
  EXPECT_NE(second, first);
  EXPECT_EQ(CKTgetLocalDataObject(c, "TestLocalBeforeExit", makeB, &before), first);
}

TEST(CktLocalData, NullCircuitAssignsTheSlotAndGivesNull) {
  int slot = -1;
  EXPECT_EQ(CKTgetLocalDataObject(nullptr, "TestLocalNullCircuit", makeB, &slot), nullptr);
  EXPECT_GE(slot, 0);
}

TEST(CktLocalData, PhasesVisitFromTheHighestSlotAndStopAtARefusal) {
  TestCircuit c;
  CKTgetLocalDataObject(c, "TestLocalA", makeA, &slotA);
  CKTgetLocalDataObject(c, "TestLocalB", makeB, &slotB);
  // The order expected below holds only if B has the higher slot, so the test stops here
  // otherwise.
  ASSERT_LT(slotA, slotB);
  events.clear();
  EXPECT_TRUE(runLocalDataPhase(c, nullptr, 2, nullptr));
  std::vector<std::string> ours;
  for (const std::string& e : events)
    if (e == "phase2 A" || e == "phase2 B")
      ours.push_back(e);
  EXPECT_EQ(ours, (std::vector<std::string>{"phase2 B", "phase2 A"}));

  // Added only after the accepted phase, and it must get the highest slot: it is then visited
  // first, and its refusal keeps B and A out of the log.
  CKTgetLocalDataObject(c, "TestLocalRefusing", makeRefusing, &slotRefusing);
  ASSERT_GT(slotRefusing, slotB);
  events.clear();
  EXPECT_FALSE(runLocalDataPhase(c, nullptr, 1, nullptr));
  EXPECT_EQ(events, std::vector<std::string>{"phase1 Refusing"}) << "lower slots are not called";
}

TEST(CktLocalData, ResetAndDeleteGoFromTheHighestSlotDown) {
  // The circuit is created and deleted by hand because its deletion is under test and the log has
  // to be read afterwards.
  Circuit* c = nullptr;
  CKTcreateCircuit(&c, &testDevices().database, YString(), nullptr, 0);
  CKTgetLocalDataObject(c, "TestLocalA", makeA, &slotA);
  CKTgetLocalDataObject(c, "TestLocalB", makeB, &slotB);
  events.clear();
  CKTresetCircuit(c);
  EXPECT_EQ(events, (std::vector<std::string>{"reset B", "reset A"}));
  events.clear();
  CKTdeleteCircuit(c);
  EXPECT_EQ(events, (std::vector<std::string>{"delete B", "delete A"}));
}

int registeredSlot = -1;
int registeredCreations = 0;
CktLocalData* makeRegistered(Circuit*) {
  ++registeredCreations;
  return new CktLocalData;
}
// These two objects register the same name during static initialisation, ahead of the tests, so
// that a duplicate registration can be shown to give one object.
LocalDataRegistration registeredType("TestRegisteredType", makeRegistered, &registeredSlot);
LocalDataRegistration sameNameAgain("TestRegisteredType", makeRegistered, &registeredSlot);

TEST(CktLocalData, RegisteredTypesExistBeforeResetAndPhases) {
  // Circuits of earlier tests may have raised the counter, so it is zeroed before c is created.
  registeredCreations = 0;
  TestCircuit c; // creation resets the circuit
  EXPECT_EQ(registeredCreations, 1) << "registered once, created once";
  ASSERT_GE(registeredSlot, 0);
  EXPECT_NE(c->localData[registeredSlot], nullptr);
  EXPECT_TRUE(runLocalDataPhase(c, nullptr, 0, nullptr));
  EXPECT_EQ(registeredCreations, 1);
}

} // namespace
