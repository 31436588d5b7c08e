// The block writer between the run descriptor and the result sink, and the
// local sink's answers.
#include <gtest/gtest.h>

#include <vector>

#include "runcontrol/LocalSimData.h"
#include "runcontrol/SimDataBlockWriter.h"
#include "analysis/AnalysisOutput.h"
#include "platform/ostrel/ResultStore.h"

namespace {

// Records the blocks and segment ends it is handed; refuses blocks on demand.
class RecordingSink : public LocalSimData {
public:
  int addBlock(int vectorIndex, const double* values, std::size_t count) override {
    if (refuse)
      return SIMDATA_WRITE_FAILED;
    blocks.emplace_back(values, values + count);
    lastIndex = vectorIndex;
    return SIMDATA_OK;
  }
  int endSegment(int) override {
    ++segments;
    return SIMDATA_OK;
  }
  std::vector<std::vector<double>> blocks;
  int lastIndex = -1;
  int segments = 0;
  bool refuse = false;
};

TEST(BlockWriter, HandsFullBlocksAndFlushesTheRest) {
  YRef<RecordingSink> sink(new RecordingSink);
  SimDataBlockWriter writer(sink, 3, 4, 2);
  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0})
    writer.addValue(v);
  EXPECT_EQ(sink->blocks, (std::vector<std::vector<double>>{{1, 2}, {3, 4, 5, 6}})) << "a short first block";
  EXPECT_EQ(sink->lastIndex, 3);
  writer.endSegment();
  EXPECT_EQ(sink->blocks.back(), std::vector<double>{7});
  EXPECT_EQ(sink->segments, 1);
  writer.addItem(8.0, -8.0);
  writer.release();
  writer.addValue(9.0);
  writer.flush();
  EXPECT_EQ(sink->blocks.back(), (std::vector<double>{8, -8})) << "nothing after release";
}

TEST(BlockWriter, RefusedBlockThrowsAtOnce) {
  YRef<RecordingSink> sink(new RecordingSink);
  sink->refuse = true;
  SimDataBlockWriter writer(sink, 0, 2, 0);
  writer.addValue(1.0);
  EXPECT_THROW(writer.addValue(2.0), SimDataBufferException) << "the writer does not wait for a block";
}

TEST(LocalSimData, AnswersWithoutGroupAndForMisuse) {
  LocalSimData sink;
  VectorDefinition data[2];
  data[0].name = "Time";
  data[0].referenceIndex = 0;
  data[1].name = "out";
  data[1].referenceIndex = 0;
  int statuses[2] = {-1, -1};
  EXPECT_EQ(sink.makeVector(data, 2, statuses), SIMDATA_NO_GROUP);
  EXPECT_EQ(sink.dataSent(true), SIMDATA_NO_GROUP);
  EXPECT_EQ(sink.initialiseSimulationGroup("/tmp/never.raw", 1), SIMDATA_NO_GROUP);

  YString group;
  sink.makeGroup("t", "tran", 1, &group, AnalysisInfo());
  VectorDefinition alias = data[1];
  alias.kind = VectorDefinition::Alias;
  VectorDefinition mixed[2] = {data[0], alias};
  EXPECT_EQ(sink.makeVector(mixed, 2, statuses), SIMDATA_WRONG_KIND);
  EXPECT_EQ(sink.makeVector(data, 2, statuses), SIMDATA_OK);
  EXPECT_EQ(sink.makeVector(data, 2, statuses), SIMDATA_VECTORS_MADE);
  const double values[] = {1.0, 2.0};
  EXPECT_EQ(sink.addBlock(1, values, 2), SIMDATA_OK);
  EXPECT_EQ(sink.addBlock(2, values, 2), SIMDATA_BAD_INDEX);
  EXPECT_EQ(sink.addBlock(-1, values, 2), SIMDATA_BAD_INDEX);
  const ResultGroup& stored = *vec_FindGroup(group);
  EXPECT_EQ(stored.vectors[1].values, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(stored.referenceVector(), 0) << "the reference refers to itself";
  EXPECT_EQ(sink.makeAliasVector(data[1]), SIMDATA_WRONG_KIND);
  VectorDefinition taken = alias;
  EXPECT_EQ(sink.makeAliasVector(taken), SIMDATA_EXISTS) << "a data vector has the name";
  vec_DestroyAllGroups();
}

} // namespace
