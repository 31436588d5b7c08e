// How a run has its sink buffer the values: the vectors' buffer sizes (the
// largest for a vector named on a .KEEP line, a share of the buffer space
// for the others and for runs that share the machine's memory), the depth of
// the sink's pool, a depth the sink cannot honour warned about, the times
// the sink waited for a block in the list file, and the pacing of the notices
// that data were sent.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runcontrol/DataSentPacing.h"
#include "runcontrol/LocalSimData.h"
#include "runcontrol/ResultSinkChoice.h"
#include "runcontrol/tests/support/RunFixture.h"
#include "platform/support/UserOptions.h"

namespace write_buffering_test {

// What the sinks made during a test were told.
struct SinkRecord {
  std::vector<std::string> names;
  std::vector<std::uint32_t> bufferSizes;
  std::vector<WriteBuffering> bufferings;
};

struct SinkSetup {
  bool buffersBlocks = true;
  std::int64_t faults = 0;
};

SinkSetup sinkSetup;
SinkRecord sinkRecord;

// Keeps the data here, as the local sink does, and records what a sink
// with a pool of its own would be told.
class PoolSink : public LocalSimData {
public:
  int makeVector(const VectorDefinition* definitions, int count, int* statuses) override {
    for (int i = 0; i < count; ++i) {
      sinkRecord.names.emplace_back(definitions[i].name);
      sinkRecord.bufferSizes.push_back(definitions[i].bufferSize);
    }
    return LocalSimData::makeVector(definitions, count, statuses);
  }
  bool buffersBlocks() const override { return sinkSetup.buffersBlocks; }
  void setWriteBuffering(const WriteBuffering& buffering) override { sinkRecord.bufferings.push_back(buffering); }
  std::int64_t writeBufferFaults() const override { return sinkSetup.faults; }
};

NewSimData* makePoolSink() { return new PoolSink; }
bool poolSinkAvailable() { return true; }

constexpr const char* kRc = "rc\n"
                            "V1 in 0 PULSE(0 1 0 1u 1u 1 2)\n"
                            "R1 in out 1k\n"
                            "C1 out 0 100n\n"
                            ".tran 2u 20u\n";

class PooledRuns : public RunFixture {
protected:
  void SetUp() override {
    sinkSetup = SinkSetup();
    sinkRecord = SinkRecord();
  }
  void TearDown() override {
    sp_SetUserOption("MaxVectorBufferSize", "");
    sp_SetUserOption("TotalVectorBufferSize", "");
    RunFixture::TearDown();
  }
  // Runs the netlist with its results going to a sink with a pool.
  void runPooled(RunRequest request) {
    request.local = false;
    const RemoteSinkMakerRegistration sink(makePoolSink, poolSinkAvailable);
    EXPECT_EQ(run(request), RunCompleted) << messages.text();
  }
};

TEST_F(PooledRuns, KeptVectorsGetTheLargestBufferAndSharedMemorySharesTheRest) {
  sp_SetUserOption("MaxVectorBufferSize", "4096");
  sp_SetUserOption("TotalVectorBufferSize", "8000"); // 1000 values
  const struct {
    int shareCount, shareIndex;
  } cases[] = {{1, 0}, {4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shareCount);
    sinkRecord = SinkRecord();
    RunRequest request = requestFor("kept", std::string(kRc) + ".options WriteDataBufferDepth=4\n.keep out in\n");
    request.shareCount = c.shareCount;
    request.shareIndex = c.shareIndex;
    runPooled(request);
    const std::size_t count = sinkRecord.names.size();
    ASSERT_GE(count, 3u);
    // The values of the buffer space, shared among the processes, then among the vectors.
    const std::uint32_t share = static_cast<std::uint32_t>(1000 / c.shareCount / count * 8);
    for (std::size_t i = 0; i < count; ++i) {
      const bool kept = sinkRecord.names[i] == "out" || sinkRecord.names[i] == "in";
      EXPECT_EQ(sinkRecord.bufferSizes[i], kept ? 4096u : share) << sinkRecord.names[i];
    }
    ASSERT_FALSE(sinkRecord.bufferings.empty());
    EXPECT_EQ(sinkRecord.bufferings.back().depth, 4.0);
    EXPECT_EQ(sinkRecord.bufferings.back().processCount, c.shareCount);
    EXPECT_EQ(sinkRecord.bufferings.back().processIndex, c.shareIndex);
  }
}

TEST_F(PooledRuns, TheTimesTheSinkWaitedForABlockAreInTheListFile) {
  sinkSetup.faults = 7;
  runPooled(requestFor("faults", kRc));
  EXPECT_NE(listFile("faults").find("Number of write buffer faults = 7\n"), std::string::npos) << listFile("faults");
}

// A depth outside its range, or one a sink without a pool of its own cannot
// honour, is warned about by name; the default, or a depth the sink honours,
// is not.
TEST_F(PooledRuns, ADepthTheSinkCannotHonourIsWarnedAbout) {
  const struct {
    const char* name;
    const char* options;
    bool pooled;
    const char* warning; // null: none
  } cases[] = {
      {"default", "", false, nullptr},
      {"honoured", ".options WriteDataBufferDepth=4\n", true, nullptr},
      {"local", ".options WriteDataBufferDepth=4\n", false, "WriteDataBufferDepth has no effect"},
      {"range", ".options WriteDataBufferDepth=500\n", true, "WriteDataBufferDepth=500 is not above 1 and below 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunRequest request = requestFor(c.name, std::string(kRc) + c.options);
    if (c.pooled)
      runPooled(request);
    else
      EXPECT_EQ(run(request), RunCompleted) << messages.text();
    const std::string list = listFile(c.name);
    if (c.warning) {
      EXPECT_NE(list.find(c.warning), std::string::npos) << list;
    }
    for (const char* other : {"WriteDataBufferDepth has no effect", "is not above 1 and below 100"}) {
      if (!c.warning || std::string(c.warning).find(other) == std::string::npos) {
        EXPECT_EQ(list.find(other), std::string::npos) << list;
      }
    }
    destroyCurrentSimulation(false);
  }
}

// A notice after 10 units of work or data, one more unit for every 500
// nodes: a unit is a million node iterations or 5 MB.
TEST(DataSentPacing, ANoticeComesAfterTheWorkOrTheDataOfTheCircuitsSize) {
  const struct {
    const char* name;
    std::int64_t bytes, iterations, nodes;
    bool due;
  } cases[] = {
      {"little", 1000, 10, 10, false},
      {"iterations at the limit", 0, 1000000, 10, false},
      {"iterations past it", 0, 1000001, 10, true},
      {"bytes at the limit", 50000000, 0, 10, false},
      {"bytes past it", 50000001, 0, 10, true},
      {"a larger circuit's limit", 55000000, 0, 1000, false},
      {"past it", 60000001, 0, 1000, true},
  };
  for (const auto& c : cases) {
    DataSentPacing pacing;
    EXPECT_EQ(pacing.due(c.bytes, c.iterations, c.nodes), c.due) << c.name;
  }
  // The counts start again after a notice.
  DataSentPacing pacing;
  ASSERT_TRUE(pacing.due(0, 2000000, 10));
  EXPECT_FALSE(pacing.due(0, 3000000, 10));
  EXPECT_TRUE(pacing.due(0, 3000001, 10));
  EXPECT_FALSE(pacing.due(30000000, 3000001, 10));
  EXPECT_TRUE(pacing.due(30000000, 3000001, 10));
}

} // namespace write_buffering_test
