// The co-simulator registry and its per-circuit operations. The registry is
// process-wide and only grows, so one test walks it from empty to full.
#include "kernel/ExtSimRegistry.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "kernel/CktErrorList.h"
#include "kernel/SimulatorInstances.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// Per fake co-simulator: what it answers and what it saw.
struct FakeState {
  // Returned by connect, beginJob and opIterate. It also picks which of two texts or values the
  // reporting callbacks give, so a result shows which fake produced it.
  bool answer = true;
  bool opDone = true;
  double eventTime = -1.0; // < 0: no pending event
  // Counts beginJob calls only; the test zeroes it before it measures.
  int calls = 0;
  // Log of connect and remove calls in the order they arrived. Refused connections are logged too,
  // because connect writes its entry before it looks at the answer.
  std::vector<std::string> seen;
  // The registry outlives this test: circuits that other tests create and
  // delete on threads of their own reach the fakes too.
  std::mutex seenLock;
};
// Both objects have static storage, which lets them serve as template arguments and keeps them
// valid for circuits made by later tests.
FakeState fakeLow, fakeHigh;

// The state is bound at compile time because listNames and run receive no data pointer. Each state
// therefore gets its own set of static functions that fit plain function pointers.
template <FakeState& S>
struct Fake {
  // Hands out the address of the static state instead of allocating, which is why remove has
  // nothing to free.
  static bool create(void** data, Circuit*) {
    *data = &S;
    return true;
  }
  // Reaches the state through the data pointer rather than S, so the log entry lands in the right
  // fake only if the pointer set by create comes back for the same co-simulator.
  static bool remove(void* data, Circuit*) {
    FakeState& state = *static_cast<FakeState*>(data);
    std::lock_guard guard(state.seenLock);
    state.seen.push_back("deleted");
    return true;
  }
  static bool connect(void*, Circuit*, DEVinstance*, const char*, std::int32_t, std::int32_t, const char* type, bool,
                      StringHandler* messages) {
    S.seen.push_back(std::string("connect ") + type);
    if (!S.answer)
      messages->addString("port refused");
    return S.answer;
  }
  static bool beginJob(void*, Circuit*) {
    ++S.calls;
    return S.answer;
  }
  // Writes done even when it refuses, so a caller can receive a refusal together with a settled
  // flag.
  static bool opIterate(void*, Circuit*, bool* done, double) {
    *done = S.opDone;
    return S.answer;
  }
  static bool opReport(void*, Circuit*, StringHandler* h) {
    h->addString(S.answer ? "settled" : "unsettled");
    return true;
  }
  static bool bridges(void*, Circuit*, ExtSimBridgeRequest* const** requests, std::int32_t* count);
  static bool listOutputs(void*, Circuit*, StringHandler* h) {
    h->addOutput(S.answer ? "out" : "out2", 1, 2);
    return true;
  }
  static bool nextEvent(void*, Circuit*, double* time) {
    *time = S.eventTime;
    return S.eventTime >= 0;
  }
  // Leaves the value alone for an unknown name. For numNodes the two fakes differ once their
  // answers differ: 1 when answer is true, 2 when it is false.
  static bool statistic(void*, Circuit*, const char* name, double* value) {
    if (std::string(name) != "numNodes")
      return false;
    *value = S.answer ? 1 : 2;
    return true;
  }
  static bool listNames(StringHandler* h) {
    h->addString(&S == &fakeLow ? "lowcmd" : "highcmd");
    return true;
  }
  static bool run(const char* line, StringHandler* h) {
    // A search that may match only at position 0 is a prefix test: "lowcmd x" belongs to the low
    // fake, while "other" belongs to neither.
    if (std::string(line).rfind(&S == &fakeLow ? "lowcmd" : "highcmd", 0) != 0)
      return false;
    h->addString((std::string("ran ") + line).c_str());
    return true;
  }
};

// These are marker addresses, only compared and never dereferenced. Distinct values let the test
// tell which list an entry came from and at which position.
ExtSimBridgeRequest* const bridgesLow[] = {reinterpret_cast<ExtSimBridgeRequest*>(0x10),
                                          reinterpret_cast<ExtSimBridgeRequest*>(0x20)};
ExtSimBridgeRequest* const bridgesHigh[] = {reinterpret_cast<ExtSimBridgeRequest*>(0x30)};

// Defined apart from the class because the two arrays do not depend on S and so must be declared
// before the body that names them.
template <FakeState& S>
bool Fake<S>::bridges(void*, Circuit*, ExtSimBridgeRequest* const** requests, std::int32_t* count) {
  if (&S == &fakeLow) {
    *requests = bridgesLow;
    *count = 2;
  } else {
    *requests = bridgesHigh;
    *count = 1;
  }
  return true;
}

// Port types decide which fake is asked to connect: "d" and "analog" lead to the low one,
// "digital" to the high one.
const char* const lowPorts[] = {"d", "analog"};
const char* const highPorts[] = {"digital"};

template <FakeState& S>
ExtSimInterface makeTable(const char* name, const char* const* ports, int portCount) {
  using F = Fake<S>;
  // Value-initialised, so every callback that is not assigned below stays at its empty default.
  ExtSimInterface t{};
  t.name = name;
  t.portTypeCount = portCount;
  t.portTypeNames = ports;
  t.createCircuitData = F::create;
  t.deleteCircuitData = F::remove;
  t.connectInstancePorts = F::connect;
  t.beginJob = F::beginJob;
  t.opIterate = F::opIterate;
  t.opReport = F::opReport;
  t.getBridgeRequests = F::bridges;
  t.listOutputs = F::listOutputs;
  t.nextEventTime = F::nextEvent;
  t.getStatistic = F::statistic;
  t.listNames = F::listNames;
  t.runCommand = F::run;
  return t;
}

ExtSimInterface lowTable = makeTable<fakeLow>("LOW", lowPorts, 2);
ExtSimInterface highTable = makeTable<fakeHigh>("HIGH", highPorts, 1);
// Sized for a full registry and indexed by registry position. Three positions are already taken
// when filling starts, so elements 0 to 2 are never registered successfully.
ExtSimInterface fillerTables[kMaxExtSimulators];

// The program's own co-simulator, known to the registry as "XSpice".
ExtSimInterface builtinTable{};
void builtinInit(ExtSimInterface** out) {
  builtinTable.name = "EVT";
  *out = &builtinTable;
}
// Constructing this object does not yet fill a slot: the test still counts zero entries at its
// start and sees the table only after extSimLoadAll.
ExtSimBuiltinRegistration builtinRegistration("XSpice", builtinInit);

std::vector<YString> registeredCommands;
void recordCommand(const YString& name) { registeredCommands.push_back(name); }

std::vector<YString> errorsOf(Circuit* c) {
  std::vector<YString> out;
  CKTgetErrors(c, &out);
  return out;
}

TEST(ExtSim, FromAnEmptyRegistryToAFullOne) {
  // An assertion that ends the test, since the later checks rely on fixed positions: 0 for low, 1
  // for high and 2 for the built-in table.
  ASSERT_EQ(extSimCount(), 0) << "this test expects to see the registry first";
  {
    TestCircuit c;
    bool done = false;
    // With nobody registered, beginning a job and iterating succeed and count as settled, whereas
    // finding an event, advancing and connecting ports fail.
    EXPECT_TRUE(CKTextSimBeginJob(c));
    EXPECT_TRUE(CKTextSimOpIterate(c, &done, 0.0));
    EXPECT_TRUE(done);
    double time = 0;
    // A start value other than -1 proves that the call writes the index even when it finds no
    // event.
    int index = 5;
    EXPECT_FALSE(CKTextSimNextEventTime(c, &time, &index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(CKTextSimAdvanceTo(c, 1.0, 0));
    DEVinstance* inst = DEVinstance::create(c, nullptr, "A1", sizeof(DEVinstance));
    EXPECT_FALSE(CKTextSimConnectPorts(c, inst, nullptr, 0, 0, "d", false));
    EXPECT_EQ(errorsOf(c), std::vector<YString>{YString("Instance 'A1': No simulator available to handle ports of "
                                                        "type 'd'")});
    DEVinstance::destroy(inst);
  }

  // Set before anything is registered so that no command name is missed. The built-in table sets
  // no listNames, hence two names from three co-simulators.
  setExtSimCommandRegistrar(recordCommand);
  ASSERT_TRUE(extSimRegister(&lowTable));
  ASSERT_TRUE(extSimRegister(&highTable));
  extSimLoadAll();
  extSimLoadAll();
  ASSERT_EQ(extSimCount(), 3) << "the built-in co-simulator once, however often loading runs";
  EXPECT_STREQ(extSimAt(2)->name, "EVT");
  EXPECT_EQ(registeredCommands, (std::vector<YString>{"lowcmd", "highcmd"}));

  std::vector<YString> names;
  EXPECT_TRUE(extSimGetCommandNames(&names));
  EXPECT_EQ(names, (std::vector<YString>{"lowcmd", "highcmd"})) << "newest string first";
  YString text;
  EXPECT_TRUE(extSimRunCommand("lowcmd x", &text));
  EXPECT_EQ(text, YString("ran lowcmd x"));
  EXPECT_FALSE(extSimRunCommand("other", &text));
  EXPECT_TRUE(text.isEmpty());

  // One fake accepts and the other refuses for the whole block, so each check below shows how
  // mixed answers are combined.
  fakeLow.answer = true;
  fakeHigh.answer = false;
  {
    TestCircuit c;
    SimulatorInstances* instances = CKTlocalData<SimulatorInstances>(c);
    EXPECT_EQ(instances->data[0], &fakeLow) << "creation made the per-circuit data";
    EXPECT_EQ(instances->data[1], &fakeHigh);

    fakeLow.calls = fakeHigh.calls = 0;
    EXPECT_FALSE(CKTextSimBeginJob(c));
    EXPECT_EQ(fakeLow.calls, 1) << "a refusal does not skip the others";
    EXPECT_EQ(fakeHigh.calls, 1);

    bool done = true;
    // Low accepts but is unsettled, high refuses but reports settled. The combined result must be
    // a failure with done false, although done went in as true.
    fakeLow.opDone = false;
    EXPECT_FALSE(CKTextSimOpIterate(c, &done, 0.5));
    EXPECT_FALSE(done) << "the answering co-simulator is not settled";

    // The old entry must disappear: the report replaces the contents of the vector instead of
    // appending to them.
    std::vector<YString> report{"old"};
    EXPECT_TRUE(CKTextSimOpReport(c, &report));
    EXPECT_EQ(report, (std::vector<YString>{"settled", "unsettled"}));
    std::vector<ExtSimOutput> outputs;
    EXPECT_TRUE(CKTextSimListOutputs(c, &outputs));
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].name, YString("out"));

    ExtSimBridgeRequest* const* requests = nullptr;
    int count = 0;
    EXPECT_TRUE(CKTextSimGetBridgeRequests(c, &requests, &count));
    ASSERT_EQ(count, 3) << "the requests of every co-simulator are kept";
    // The highest index comes first, so the order is 0x30, 0x10, 0x20 and the last entry is the
    // second one of the low fake.
    EXPECT_EQ(requests[0], bridgesHigh[0]);
    EXPECT_EQ(requests[2], bridgesLow[1]);

    fakeLow.eventTime = 2e-9;
    fakeHigh.eventTime = 2e-9;
    double time = 0;
    int index = -1;
    EXPECT_TRUE(CKTextSimNextEventTime(c, &time, &index));
    EXPECT_EQ(time, 2e-9);
    EXPECT_EQ(index, 1) << "equal times: the higher index is chosen";
    // Now 1e-9 lies before 2e-9, so the earlier time wins over the higher index.
    fakeLow.eventTime = 1e-9;
    CKTextSimNextEventTime(c, &time, &index);
    EXPECT_EQ(index, 0);
    fakeLow.eventTime = fakeHigh.eventTime = -1;

    double value = 0;
    EXPECT_TRUE(CKTextSimGetStatistic(c, "numNodes", &value));
    EXPECT_EQ(value, 2) << "the highest index answers first";
    // A marker value: a statistic nobody knows must leave the caller's variable unchanged.
    value = 7;
    EXPECT_FALSE(CKTextSimGetStatistic(c, "numPorts", &value));
    EXPECT_EQ(value, 7);

    DEVinstance* inst = DEVinstance::create(c, nullptr, "A2", sizeof(DEVinstance));
    EXPECT_TRUE(CKTextSimConnectPorts(c, inst, nullptr, 0, 1, "D", true)) << "port types ignore case";
    EXPECT_EQ(fakeLow.seen.back(), "connect D");
    // "Digital" matches only the high fake, which refuses. Its message reaches the circuit's
    // errors with the instance name put in front.
    EXPECT_FALSE(CKTextSimConnectPorts(c, inst, nullptr, 0, 1, "Digital", true));
    EXPECT_EQ(errorsOf(c), std::vector<YString>{YString("Instance 'A2': port refused")});
    DEVinstance::destroy(inst);
    // Drops the connect entries so that the deletion at the end of this block is the only one left
    // to compare.
    fakeLow.seen.clear();
  }
  EXPECT_EQ(fakeLow.seen, std::vector<std::string>{"deleted"}) << "deletion freed the data";

  for (int i = extSimCount(); i < kMaxExtSimulators; ++i) {
    fillerTables[i].name = "FILLER";
    EXPECT_TRUE(extSimRegister(&fillerTables[i]));
  }
  // Element 0 was skipped by the loop above, so this refusal comes from the full registry and not
  // from registering a table twice.
  EXPECT_FALSE(extSimRegister(&fillerTables[0]));
  EXPECT_EQ(extSimCount(), kMaxExtSimulators);
  setExtSimCommandRegistrar(nullptr);
}

} // namespace
