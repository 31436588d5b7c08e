// Vectors that a device type writes itself, as a whole: declared by the
// device type for the operating-point, DC sweep and transient groups, made
// with x values of their own outside an operating point, written through the
// output interface while the analysis runs, and kept in the store and the
// data file apart from the group's points.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/job/DoJob.h"
#include "devices/DeviceDatabase.h"
#include "devices/resistors/Resistor.h"
#include "devicetypes/ModelMapTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFvectorInfo.h"
#include "kernel/device/ModelTypeEntry.h"
#include "platform/support/PhysType.h"
#include "platform/results/ResultStore.h"
#include "runcontrol/tests/support/RunFixture.h"

namespace device_vectors_test {

// What the test device type was asked and answered during one run.
struct DeviceLog {
  std::vector<int> modes;      // the modes its vectors were asked with
  int writes = 0;              // values written to "spectrum"
  int unknownAnswer = -1;      // the answer to a write to a vector the group lacks
};
DeviceLog log;

void declareVectors(Circuit*, YVector<IFvectorInfo>* vectors, int, int mode) {
  log.modes.push_back(mode);
  vectors->push_back({YString("spectrum"), YString("PT_VOLT")});
  vectors->push_back({YString("hits"), YString("PT_AMP")});
  // A node of the netlists: it stays the node's voltage, one vector.
  vectors->push_back({YString("out"), YString("PT_AMP")});
}

// The first three accepted points each add one value to "spectrum", with x
// values unlike any time of the run.
int acceptPoint(Circuit* circuit, DEVmodel*, bool, DEVmodel**) {
  if (log.writes < 3) {
    const double x = 100.0 * (log.writes + 1);
    const double y = 0.5 * (log.writes + 1);
    devif_WriteVectorValues(circuit, "spectrum", &x, &y, 1);
    ++log.writes;
    log.unknownAnswer = devif_WriteVectorValues(circuit, "nosuch", &x, &y, 1);
  }
  return OK;
}

// A resistor whose type also writes vectors of its own.
SPICEdev& vectorDevice() {
  static SPICEdev device;
  return device;
}

class DeviceVectors : public RunFixture {
protected:
  void SetUp() override {
    log = DeviceLog{};
    SPICEdev& device = vectorDevice();
    static_cast<BaseSPICEdev&>(device) = Resistor_dev;
    device.name = "VectorWriter";
    device.DEVvectorInfo = declareVectors;
    device.DEVaccept = acceptPoint;
    ModelTypeEntry type(nullptr, "vecres", 0, 'R', nullptr, nullptr, 0, 0);
    ASSERT_EQ(DeviceDatabaseImp::instance()->installDevice(&device, &type, getModelMapTable(), -1, nullptr), 0);
  }
  void TearDown() override {
    DeviceDatabaseImp::instance()->freeDevicesIf([](const SPICEdev* d) { return d == &vectorDevice(); },
                                                 getModelMapTable());
    RunFixture::TearDown();
  }

  // Runs the divider with the analysis line; the group it made last.
  const ResultGroup* runWith(const std::string& name, const std::string& analysis) {
    const RunRequest request = requestFor(name, "divider\n"
                                                "V1 in 0 DC 2 AC 1\n"
                                                "R1 in out 1k\n"
                                                "R2 out 0 vr 1k\n"
                                                ".model vr vecres\n" +
                                                    analysis + "\n.end\n");
    EXPECT_EQ(run(request), 0) << messages.text() << console;
    return vec_FindGroup(vec_GetCurrentGroupName());
  }
};

TEST_F(DeviceVectors, AppearOnlyInOperatingPointDcAndTransientGroups) {
  struct Case {
    const char* analysis;
    std::vector<int> modes; // asked for each group the run makes (an AC run's operating point first)
    bool present;
    const char* xName;      // the name of the vectors' own x values; null none
  };
  const Case cases[] = {
      {".op", {1}, true, nullptr},
      {".dc V1 0 2 1", {5}, true, "v1"},
      {".tran 1u 5u", {2}, true, "time"},
      {".ac dec 2 1 10", {1}, false, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.analysis);
    log = DeviceLog{};
    const ResultGroup* group = runWith("groups" + std::to_string(n++), c.analysis);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(log.modes, c.modes);
    const int spectrum = group->findVector(std::string_view("spectrum"));
    const int hits = group->findVector(std::string_view("hits"));
    EXPECT_EQ(spectrum >= 0, c.present);
    EXPECT_EQ(hits >= 0, c.present);
    // The node keeps its one vector, a voltage.
    int outs = 0;
    for (std::size_t i = 0; i < group->vectors.size(); ++i)
      outs += sp_EqualNoCase(group->vectorName(i), "out");
    EXPECT_EQ(outs, 1);
    EXPECT_EQ(group->vectors[static_cast<std::size_t>(group->findVector(std::string_view("out")))].physType, PT_VOLT);
    if (!c.present)
      continue;
    EXPECT_EQ(group->vectors[static_cast<std::size_t>(spectrum)].physType, PT_VOLT);
    EXPECT_EQ(group->vectors[static_cast<std::size_t>(hits)].physType, PT_AMP);
    const int x = group->vectors[static_cast<std::size_t>(spectrum)].referenceIndex;
    if (!c.xName) {
      EXPECT_EQ(x, -1);
      continue;
    }
    // Each vector has x values of its own, named as the group's reference
    // but not the group's reference.
    ASSERT_GE(x, 0);
    EXPECT_TRUE(group->vectors[static_cast<std::size_t>(x)].ownReference);
    EXPECT_TRUE(sp_EqualNoCase(group->vectorName(static_cast<std::size_t>(x)), c.xName));
    EXPECT_NE(x, group->vectors[static_cast<std::size_t>(hits)].referenceIndex);
    EXPECT_EQ(group->findVector(std::string_view(c.xName)), group->referenceVector());
  }
}

TEST_F(DeviceVectors, WrittenValuesKeepTheirOwnXValuesInStoreAndDataFile) {
  const ResultGroup* group = runWith("tran", ".tran 1u 5u");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(log.writes, 3);
  EXPECT_EQ(log.unknownAnswer, 0);
  const int spectrum = group->findVector(std::string_view("spectrum"));
  ASSERT_GE(spectrum, 0);
  const int x = group->vectors[static_cast<std::size_t>(spectrum)].referenceIndex;
  ASSERT_GE(x, 0);
  EXPECT_EQ(group->vectorValues(spectrum), (std::vector<double>{0.5, 1.0, 1.5}));
  EXPECT_EQ(group->vectorValues(x), (std::vector<double>{100.0, 200.0, 300.0}));
  EXPECT_TRUE(group->vectorValues(group->findVector(std::string_view("hits"))).value().empty());

  // The group's points hold the node voltages at every time, and no
  // vector with x values of its own.
  const RawFileContents points = rawFile("tran");
  EXPECT_EQ(points.find("spectrum"), -1);
  EXPECT_EQ(points.find("hits"), -1);
  const std::vector<double>& out = points["out"];
  ASSERT_FALSE(out.empty());
  for (double v : out)
    EXPECT_NEAR(v, 1.0, 1e-9);

  // "spectrum" follows in a plot of its own, "hits" in another with no points.
  std::ifstream file(files.path("tran.raw"), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string text = bytes.str();
  const std::size_t second = text.find("Title: ", 1);
  ASSERT_NE(second, std::string::npos);
  RawFileContents own;
  ASSERT_TRUE(readRawFile(files.write("spectrum.raw", text.substr(second)), own));
  ASSERT_EQ(own.variables.size(), 2u);
  EXPECT_EQ(own.variables[0].name, "Time");
  EXPECT_EQ(own.variables[1].name, "spectrum");
  EXPECT_EQ(own.values[0], (std::vector<double>{100.0, 200.0, 300.0}));
  EXPECT_EQ(own.values[1], (std::vector<double>{0.5, 1.0, 1.5}));
  const std::size_t third = text.find("Title: ", second + 1);
  ASSERT_NE(third, std::string::npos);
  EXPECT_NE(text.find("hits", third), std::string::npos);
  EXPECT_NE(text.find("No. Points: 0", third), std::string::npos);
}

} // namespace device_vectors_test
