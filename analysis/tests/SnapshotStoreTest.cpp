// The snapshot store: records written to the file and read back in order,
// files cut short or empty, writing after reading, and the restore of a
// record into the circuit with its checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "analysis/job/RunContext.h"
#include "analysis/multistep/Snapshots.h"
#include "analysis/tests/EngineFixture.h"
#include "devices/tests/PassiveTestCircuit.h"

namespace snapshot_store_test {

// A source of `volts` over a divider with a capacitor, at its operating
// point, with its snapshot file in the test's folder.
struct Divider {
  explicit Divider(double volts, const char* middle = "out") {
    source = c.voltageSource("V1", "in", "0", volts);
    c.set(c.add("Resistor", "R1", {"in", middle}), "resistance", 1e3);
    c.set(c.add("Resistor", "R2", {middle, "0"}), "resistance", 3e3);
    c.set(c.add("Capacitor", "C1", {middle, "0"}), "capacitance", 1e-6);
    EXPECT_EQ(c.setup(), OK);
    EXPECT_EQ(c.operatingPoint(), OK);
    context.outputDir = YString(testing::TempDir());
    // A file of the test's own: the tests may run at the same time.
    context.netlistName = testing::UnitTest::GetInstance()->current_test_info()->name();
    CKTsetSnapshotFile(c, &context);
  }
  std::string file() { return CKTlocalData<SnapshotLocalData>(c)->fileName.str(); }
  std::vector<long double> solution() { return {c->solution, c->solution + c->nodeCount}; }

  passive_test::PassiveCircuit c;
  RunContext context;
  DEVinstance* source;
};

std::size_t recordBytes(Circuit* circuit) {
  return 16 + static_cast<std::size_t>(circuit->nodeCount) * 20 + static_cast<std::size_t>(circuit->numStates) * 8;
}

TEST(SnapshotStore, RecordsComeBackInFileOrder) {
  Divider d(2.0);
  std::remove(d.file().c_str());
  ASSERT_GT(d.c->numStates, 0);
  const std::vector<long double> first = d.solution();
  d.c->time = 1e-3;
  CKTwriteSnapshot(d.c, &d.context);
  d.c->solution[2] = 7.0L;
  d.c->states[0][0] = 3.5;
  d.c->time = 2e-3;
  CKTwriteSnapshot(d.c, &d.context);
  EXPECT_EQ(std::filesystem::file_size(d.file()), 2 * recordBytes(d.c));

  const auto records = CKTgetSnapshots(d.c, &d.context);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->time, 1e-3);
  EXPECT_EQ(records[1]->time, 2e-3);
  EXPECT_EQ(records[0]->values, first);
  EXPECT_EQ(records[1]->values[2], 7.0L);
  EXPECT_EQ(records[1]->states[0], 3.5);
  EXPECT_EQ(records[0]->values.size(), static_cast<std::size_t>(d.c->nodeCount));
  EXPECT_EQ(records[0]->states.size(), static_cast<std::size_t>(d.c->numStates));

  // Writing again starts a new file: the records read before are gone.
  CKTwriteSnapshot(d.c, &d.context);
  EXPECT_EQ(CKTgetSnapshots(d.c, &d.context).size(), 1u);
  EXPECT_TRUE(engine_test::warningTexts(d.c).empty());
}

TEST(SnapshotStore, ShortOrEmptyFilesGiveTheCompleteRecords) {
  struct Case {
    const char* name;
    int cutBytes; // from the end of two records; -1 empties the file
    std::size_t records;
    bool warned;
  };
  const Case cases[] = {
      {"last state missing", 8, 1, true},
      {"one byte missing", 1, 1, true},
      {"whole file", 0, 2, false},
      {"empty file", -1, 0, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    std::string file;
    std::size_t whole = 0;
    {
      Divider writer(2.0);
      file = writer.file();
      CKTwriteSnapshot(writer.c, &writer.context);
      CKTwriteSnapshot(writer.c, &writer.context);
      whole = 2 * recordBytes(writer.c);
    }
    std::filesystem::resize_file(file, t.cutBytes < 0 ? 0 : whole - static_cast<std::size_t>(t.cutBytes));
    Divider reader(2.0);
    EXPECT_EQ(CKTgetSnapshots(reader.c, &reader.context).size(), t.records);
    const std::vector<std::string> warning = {"Incompatible snapshot data in file '" + file + "'"};
    EXPECT_EQ(engine_test::warningTexts(reader.c), t.warned ? warning : std::vector<std::string>{});
  }
}

TEST(SnapshotStore, RestoreGivesBackTheStoredOperatingPoint) {
  Divider d(2.0);
  std::remove(d.file().c_str());
  CKTwriteSnapshot(d.c, &d.context);
  const std::vector<long double> stored = d.solution();
  passive_test::source(d.source).value = 4.0;
  ASSERT_EQ(d.c.operatingPoint(), OK);
  ASSERT_NE(d.solution(), stored);
  EXPECT_EQ(CKTrestoreSnapshot(d.c, 0, &d.context), OK);
  EXPECT_EQ(d.solution(), stored);
  EXPECT_TRUE(d.c->mode & 0x20000) << "the devices were loaded as after a restore";

  for (int index : {-1, 1}) {
    EXPECT_EQ(CKTrestoreSnapshot(d.c, index, &d.context), ER_GENERAL);
    EXPECT_EQ(engine_test::errorTexts(d.c).back(), "Non-existent snapshot index: '" + std::to_string(index) + "'");
  }

  // A circuit of the same size whose nodes have other names.
  Divider other(2.0, "mid");
  EXPECT_EQ(CKTrestoreSnapshot(other.c, 0, &other.context), ER_GENERAL);
  EXPECT_EQ(engine_test::errorTexts(other.c), std::vector<std::string>{"Incompatible snapshot data"});
}

} // namespace snapshot_store_test
