// The model audit with the diode transit-time rule, probe registration and
// the restart and advanced-iteration capability checks.
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/device/ProbeValueSink.h"
#include "devices/tests/RunRecordingSink.h"
#include "kernel/device/SPICEdev.h"
#include "devices/DevicePasses.h"
#include "devices/tests/DevicePassesTestCircuit.h"

namespace {

// Runs the circuit-wide passes over tiny device descriptors and checks the findings, probe writes
// and name lists they give back. Each test makes its descriptors, sets the operations and
// parameter tables it needs, and only then builds a DevicePassesTestCircuit, whose type indexes
// follow the order of the descriptors. Models and instances come next, and a CKT function runs
// over them and calls the operations. The descriptors are declared before the circuit, so they
// outlive it.
struct DiodeModel {
  DEVmodel gen;
  double tt;
  double cj0;
};

// The id of an entry is the byte offset of its field in DiodeModel, so a reader that follows the
// id gets the value setDiode stored. TT comes first, which lets a descriptor with a count of 1
// offer TT without CJ0.
inline constexpr IFparamInfo kDiodeModelParms[] = {
    {"TT", static_cast<int>(offsetof(DiodeModel, tt)), IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0),
     0, 0, 0, ""},
    {"CJ0", static_cast<int>(offsetof(DiodeModel, cj0)), IF_REAL | IF_ASK | IF_SET, "PT_NONE",
     IFparamDefault::ofReal(0), 0, 0, 0, ""},
};

struct PassDevice : SPICEdev {
  explicit PassDevice(const char* deviceName) {
    name = deviceName;
    description = deviceName;
    instSize = sizeof(DEVinstance) + 16;
    // Sized for DiodeModel whatever the device is called, so setDiode may write to a model of any
    // PassDevice, the Rectifier included.
    modelSize = sizeof(DiodeModel);
  }
};

struct DiodeLike : PassDevice {
  // The odd capitals matter: findings are expected for this name, so the rule has to match it
  // without regard to case.
  DiodeLike() : PassDevice("dIoDe") {
    numModelParms = 2;
    modelParms = kDiodeModelParms;
  }
};

void setDiode(DEVmodel* model, double tt, double cj0) {
  auto* diode = reinterpret_cast<DiodeModel*>(model);
  diode->tt = tt;
  diode->cj0 = cj0;
}

std::vector<std::string> names(const YList<YString>& list) {
  std::vector<std::string> out;
  for (const YString& name : list)
    out.emplace_back(name.c_str());
  return out;
}

// Only dsus meets the condition: dfine has a nonzero CJ0 and didle has a zero TT. Its three
// instances give three findings, one per instance rather than one per model.
TEST(DevicePassesTest, DiodeWithTransitTimeButNoCapacitanceIsReportedPerInstance) {
  DiodeLike diode;
  DevicePassesTestCircuit circuit({&diode});
  DEVmodel* suspicious = circuit.model(0, "dsus");
  setDiode(suspicious, 1e-9, 0);
  DEVmodel* fine = circuit.model(0, "dfine");
  setDiode(fine, 1e-9, 1e-12);
  DEVmodel* idle = circuit.model(0, "didle");
  setDiode(idle, 0, 0);
  for (const char* name : {"d1", "d2", "d3"})
    circuit.instance(suspicious, name);
  circuit.instance(fine, "d4");
  circuit.instance(idle, "d5");

  YList<AuditEntry> findings;
  EXPECT_EQ(CKTmodelAudit(circuit, &findings), 0);
  ASSERT_EQ(findings.size(), 3u);
  // Added at the head in instance-list order, so the list reads backwards.
  std::vector<std::string> expected;
  // New instances go to the head, so this walk meets d3, d2, d1; inserting at the front turns that
  // into d1, d2, d3, the order in which the findings must come out.
  for (DEVinstance* i = suspicious->instances; i; i = i->next)
    expected.insert(expected.begin(), i->name);
  auto it = expected.begin();
  for (const AuditEntry& finding : findings) {
    EXPECT_EQ(std::string(finding.instanceName.c_str()), *it++);
    EXPECT_STREQ(finding.modelName.c_str(), "dsus");
    EXPECT_EQ(finding.code, 9);
    EXPECT_TRUE(finding.parameterName.isEmpty());
    EXPECT_STREQ(finding.condition.c_str(), "TT <> 0 && CJ0=0");
  }
}

// A device named otherwise, or lacking one of the two parameters, is left alone.
TEST(DevicePassesTest, TransitTimeRuleNeedsTheDiodeAndBothParameters) {
  PassDevice other("Rectifier");
  other.numModelParms = 2;
  other.modelParms = kDiodeModelParms;
  PassDevice bare("Diode");
  // A count of 1 cuts the table off after TT, so the diode name matches but CJ0 cannot be found.
  bare.numModelParms = 1;
  bare.modelParms = kDiodeModelParms;
  DevicePassesTestCircuit circuit({&other, &bare});
  for (int type : {0, 1}) {
    DEVmodel* model = circuit.model(type, type ? "m1" : "m0");
    setDiode(model, 1e-9, 0);
    circuit.instance(model, type ? "x1" : "x0");
  }
  YList<AuditEntry> findings;
  EXPECT_EQ(CKTmodelAudit(circuit, &findings), 0);
  EXPECT_TRUE(findings.isEmpty());
}

// Leaves the model name empty in the first entry and gives one in the second, which shows whether
// the pass fills in a blank and keeps a name already there.
void auditTwo(Circuit*, DEVinstance* instance, YList<AuditEntry>* audit) {
  audit->add(AuditEntry(instance->name, "", 7, "IS", "IS < 0"));
  audit->add(AuditEntry(instance->name, "named", 8, "N", "N > 10"));
}

TEST(DevicePassesTest, DeviceFindingsGetTheirModelNameAndGoToTheHead) {
  PassDevice audited("Audited");
  audited.DEVmodelAudit = auditTwo;
  DevicePassesTestCircuit circuit({&audited});
  circuit.instance(circuit.model(0, "m"), "x");
  YList<AuditEntry> findings;
  findings.add(AuditEntry("earlier"));
  EXPECT_EQ(CKTmodelAudit(circuit, &findings), 0);
  ASSERT_EQ(findings.size(), 3u);
  // Head insertion turns the order round: code 7 goes in before code 8, so 8 is read first, then
  // 7, then the entry that was there before the audit.
  auto it = findings.begin();
  EXPECT_EQ(it->code, 8);
  EXPECT_STREQ(it->modelName.c_str(), "named");
  ++it;
  EXPECT_EQ(it->code, 7);
  EXPECT_STREQ(it->modelName.c_str(), "m");
  EXPECT_STREQ(it->parameterName.c_str(), "IS");
  EXPECT_STREQ(it->condition.c_str(), "IS < 0");
  ++it;
  EXPECT_STREQ(it->instanceName.c_str(), "earlier");
  EXPECT_EQ(it->code, 10);
}

// Echoes the output index for probe 3 and answers 7 otherwise, so an answer of 0 for index 0
// proves that the call reached the device.
int probeAnswer(Circuit*, DEVinstance*, int probeId, int outputIndex) { return probeId == 3 ? outputIndex : 7; }

TEST(DevicePassesTest, ProbeRegistrationGoesToTheDevice) {
  PassDevice plain("Plain");
  PassDevice probed("Probed");
  probed.DEVprobeRegister = probeAnswer;
  DevicePassesTestCircuit circuit({&plain, &probed});
  DEVinstance* a = circuit.instance(circuit.model(0, "m0"), "a");
  DEVinstance* b = circuit.instance(circuit.model(1, "m1"), "b");
  EXPECT_EQ(CKTregisterProbe(circuit, a, 3, 0), 7);
  EXPECT_EQ(CKTregisterProbe(circuit, b, 3, 0), 0);
  EXPECT_EQ(CKTregisterProbe(circuit, b, 4, 0), 7);
}

class RecordingSink : public ProbeValueSink {
public:
  void writeValue(double, double value, int index) override { writes.push_back({index, value}); }
  std::vector<std::pair<int, double>> writes;
};

// Writes the number of models in the list it is given to output 10 + its first model's type.
void writeModelCount(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  int count = 0;
  for (DEVmodel* model = models; model; model = model->next)
    ++count;
  // Reads the head model without a test for null, so the pass must call this with a non-empty
  // list. With models a and b of type 0 it writes 2 to output 10.
  output->writeValue(0.0, count, 10 + models->type);
}

TEST(DevicePassesTest, ProbeOutputAsksEveryTypeWithModelsOnceWithItsModelList) {
  PassDevice first("First"), plain("Plain"), unused("Unused"), second("Second");
  for (PassDevice* device : {&first, &unused, &second})
    device->DEVprobeWrite = writeModelCount;
  DevicePassesTestCircuit circuit({&first, &plain, &unused, &second});
  circuit.model(0, "a");
  circuit.model(0, "b");
  circuit.model(1, "p");
  circuit.model(3, "c");
  RecordingSink sink;
  EXPECT_EQ(CKTwriteProbes(circuit, &sink), 0);
  const std::vector<std::pair<int, double>> expected = {{10, 2.0}, {13, 1.0}};
  EXPECT_EQ(sink.writes, expected) << "type 2 has no models; type 1 writes no probes";
}

// Writes 300 values one at a time per model, to outputs 1000 * (type + 1) + k.
void writeManyValues(Circuit*, DEVmodel* models, ProbeValueSink* output, DEVmodel**) {
  for (DEVmodel* model = models; model; model = model->next)
    for (int k = 0; k < 300; ++k)
      output->writeValue(0.0, 0.5 * k, 1000 * (models->type + 1) + k);
}

// Devices write value by value; the output gets them in runs, in the
// order written, across the types.
TEST(DevicePassesTest, ProbeValuesWrittenOneByOneReachTheOutputInRuns) {
  PassDevice first("First"), second("Second");
  first.DEVprobeWrite = second.DEVprobeWrite = writeManyValues;
  DevicePassesTestCircuit circuit({&first, &second});
  circuit.model(0, "a");
  circuit.model(1, "b");
  RunRecordingSink sink;
  EXPECT_EQ(CKTwriteProbes(circuit, &sink), 0);
  std::vector<std::pair<int, double>> expected;
  for (int type = 0; type < 2; ++type)
    for (int k = 0; k < 300; ++k)
      expected.push_back({1000 * (type + 1) + k, 0.5 * k});
  EXPECT_EQ(sink.writes, expected);
  // The two models write 600 values in total, so four runs at most means an average of 150 or more
  // values per run.
  EXPECT_LE(sink.runs.size(), 4u) << "values go in runs, not one call each";
}

// Changes nothing, so the pass reads back its own presets: Quiet passes the restart check but is
// listed as lacking advanced iteration.
void untouched(Circuit*, DEVinstance*, DeviceCapabilities*) {}
void refusesX2(Circuit*, DEVinstance* instance, DeviceCapabilities* capabilities) {
  if (std::strcmp(instance->name, "x2") == 0)
    capabilities->transientRestart = false;
  capabilities->advancedIteration = true;
}
void supportsAdvanced(Circuit*, DEVinstance*, bool* supported) { *supported = true; }
void refusesAdvanced(Circuit*, DEVinstance*, DeviceCapabilities* capabilities) {
  capabilities->advancedIteration = false;
}

TEST(DevicePassesTest, CapabilityChecksNameEachFailingTypeOnce) {
  PassDevice plain("Plain");        // neither operation
  PassDevice quiet("Quiet");        // capabilities left as preset
  PassDevice picky("Picky");        // one instance refuses a restart
  PassDevice advanced("Advanced");  // its own answer wins over the capabilities
  PassDevice unused("Unused");      // no models: not asked
  quiet.DEVcapabilities = untouched;
  picky.DEVcapabilities = refusesX2;
  advanced.DEVadvancedIteration = supportsAdvanced;
  advanced.DEVcapabilities = refusesAdvanced;
  DevicePassesTestCircuit circuit({&plain, &quiet, &picky, &advanced, &unused});
  // Stops before type 4, so Unused gets no model. It has no operations, just like Plain, yet must
  // stay out of the second list.
  for (int type = 0; type < 4; ++type) {
    DEVmodel* model = circuit.model(type, ("m" + std::to_string(type)).c_str());
    // Picky gets x1, x2 and x3, so the refusing instance sits in the middle of the list and a
    // check of the first or last alone would miss it.
    for (int k = 1; k <= 3; ++k)
      circuit.instance(model, (type == 2 ? "x" + std::to_string(k) : "i" + std::to_string(type) + std::to_string(k)).c_str());
  }

  YList<YString> restart;
  EXPECT_EQ(CKTnonRestartableDevices(circuit, &restart), 0);
  EXPECT_EQ(names(restart), std::vector<std::string>{"Picky"});

  YList<YString> advancedNames;
  EXPECT_EQ(CKTadvancedIterationSupport(circuit, &advancedNames), 0);
  // Quiet is type 1 and Plain type 0, so the higher index comes first. Each has three instances
  // yet appears once. Advanced is absent because DEVadvancedIteration said true, although its
  // capabilities say false.
  EXPECT_EQ(names(advancedNames), (std::vector<std::string>{"Quiet", "Plain"}));
}

TEST(DevicePassesTest, CapabilityChecksPassWhenEveryTypeAgrees) {
  PassDevice advanced("Advanced");
  advanced.DEVadvancedIteration = supportsAdvanced;
  DevicePassesTestCircuit circuit({&advanced});
  circuit.instance(circuit.model(0, "m"), "x");
  YList<YString> list;
  // The result is 1 when no type fails and 0 when names were added, as in the test above; one list
  // can serve both calls because neither adds to it.
  EXPECT_EQ(CKTnonRestartableDevices(circuit, &list), 1);
  EXPECT_EQ(CKTadvancedIterationSupport(circuit, &list), 1);
  EXPECT_TRUE(list.isEmpty());
}

} // namespace
