// The block writer of whole points between the run descriptor and the
// result sink, and the local sink's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runcontrol/LocalSimData.h"
#include "reader/circ/CircuitDescription.h"
#include "platform/support/UserOptions.h"
#include "runcontrol/RunDesc.h"
#include "runcontrol/SimDataBlockWriter.h"
#include "runcontrol/VectorBufferSizes.h"
#include "analysis/job/AnalysisOutput.h"
#include "platform/results/RawFile.h"
#include "platform/results/ResultStore.h"

namespace {

// Records the blocks of points it is handed, column by column; refuses
// blocks on demand.
class RecordingSink : public LocalSimData {
public:
  // Values are recorded by the column's place in the list, not by its vector index, so a column
  // for vector 5 that stands second lands in `block[1]`. Value w of point p is read at p *
  // pointWidth + offset + w: with width 3 and the complex column at offset 1, point 1 gives
  // elements 4 and 5.
  int addPoints(const double* points, std::size_t pointCount, std::size_t pointWidth, const PointColumn* columns,
                std::size_t columnCount) override {
    // The refusal comes before `blocks` grows, so a refused block leaves no entry behind.
    if (refuse)
      return SIMDATA_WRITE_FAILED;
    std::vector<std::vector<double>>& block = blocks.emplace_back();
    for (std::size_t k = 0; k < columnCount; ++k) {
      std::vector<double>& values = block.emplace_back();
      for (std::size_t p = 0; p < pointCount; ++p)
        for (std::uint32_t w = 0; w < columns[k].width; ++w)
          values.push_back(points[p * pointWidth + columns[k].offset + w]);
    }
    return SIMDATA_OK;
  }
  // Blocks taken whole are recorded as copied ones, and counted.
  bool adoptsPointBlocks() const override { return adopts; }
  // Ownership of the array passes in with the call. The values are recorded through `addPoints`,
  // so a test can compare `blocks` the same way whether the writer's block was copied or taken
  // whole.
  int adoptPoints(std::unique_ptr<double[]> points, std::size_t pointCount, std::size_t pointWidth,
                  const PointColumn* columns, std::size_t columnCount) override {
    ++adopted;
    // The address is noted while `points` still owns the array. It serves for comparison and must
    // not be read through later, as the array may have been freed by then.
    adoptedAt.push_back(points.get());
    const int rc = addPoints(points.get(), pointCount, pointWidth, columns, columnCount);
    // Without `givesBack` the array is freed when this call returns. With it, the array waits in
    // `spare` until `reuseBlock` moves it out, which leaves `spare` null.
    if (givesBack)
      spare = std::move(points);
    return rc;
  }
  // With `givesBack`, the last block taken whole is given back once recorded.
  std::unique_ptr<double[]> reuseBlock(std::size_t) override { return std::move(spare); }
  std::vector<std::vector<std::vector<double>>> blocks; // per block, per column
  bool refuse = false;
  bool adopts = false;
  int adopted = 0;
  bool givesBack = false;
  std::unique_ptr<double[]> spare;
  std::vector<const double*> adoptedAt;
};

// A point of a real and a complex vector: three values.
const std::vector<PointColumn> kResultSinkColumns = {{3, 0, 1}, {5, 1, 2}};

// Derives all three values from v so that a misplaced or lost value shows in the comparison: v = 2
// gives 2 for the real vector and the pair 20, -20 for the complex one. The commit is what makes
// the point count as complete, and it may hand a full block to the sink.
void writeResultSinkPoint(SimDataBlockWriter& writer, double v) {
  writer.point()[0] = v;
  writer.point()[1] = 10 * v;
  writer.point()[2] = -10 * v;
  writer.commitPoint();
}

// Runs the same points through a copying and an adopting sink, which must end up with equal
// blocks; the count of adopted blocks is the one difference expected.
TEST(BlockWriter, HandsFullBlocksOfWholePointsAndFlushesTheRest) {
  for (const bool adopts : {false, true}) {
    SCOPED_TRACE(adopts ? "the sink takes full blocks whole" : "the sink copies every block");
    YRef<RecordingSink> sink(new RecordingSink);
    sink->adopts = adopts;
    // Seven values hold two whole points of three; the seventh place is left over, as a point is
    // not split between blocks.
    SimDataBlockWriter writer(sink, kResultSinkColumns, 7); // two points a block
    ASSERT_EQ(writer.pointWidth(), 3u);
    for (double v : {1.0, 2.0, 3.0})
      writeResultSinkPoint(writer, v);
    using Block = std::vector<std::vector<double>>;
    ASSERT_EQ(sink->blocks.size(), 1u) << "a block goes when it is full";
    EXPECT_EQ(sink->blocks[0], (Block{{1, 2}, {10, -10, 20, -20}}));
    // The value belongs to a fourth point that has not been committed, so the flush below must
    // hand on point 3 alone and still leave 4.0 where `point()` finds it.
    writer.point()[0] = 4.0; // written, not complete: stays through a flush
    writer.flush();
    ASSERT_EQ(sink->blocks.size(), 2u);
    EXPECT_EQ(sink->blocks[1], (Block{{3}, {30, -30}}));
    EXPECT_EQ(writer.point()[0], 4.0);
    writer.flush();
    EXPECT_EQ(sink->blocks.size(), 2u) << "no empty blocks";
    // The first block was full with two points, the second held one of two, which is exactly half
    // and still enough to be taken whole.
    EXPECT_EQ(sink->adopted, adopts ? 2 : 0) << "blocks at least half full are taken whole";
  }
}

// Six points make three full blocks, each going out through `adoptPoints`. The sink keeps the
// array in `spare`, and the writer is expected to fetch it through `reuseBlock` rather than
// allocate another.
TEST(BlockWriter, FillsTheBlocksTheSinkGivesBackAgain) {
  YRef<RecordingSink> sink(new RecordingSink);
  sink->adopts = true;
  sink->givesBack = true;
  SimDataBlockWriter writer(sink, kResultSinkColumns, 6); // two points a block
  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
    writeResultSinkPoint(writer, v);
  writer.point()[0] = 7.0; // written, not complete: moves to the block given back
  // No complete point is waiting after the sixth, so neither this flush nor `finish` may add a
  // fourth block, and the lone 7.0 is not handed on.
  writer.flush();
  writer.finish();
  using Block = std::vector<std::vector<double>>;
  ASSERT_EQ(sink->blocks.size(), 3u);
  EXPECT_EQ(sink->blocks[0], (Block{{1, 2}, {10, -10, 20, -20}}));
  EXPECT_EQ(sink->blocks[1], (Block{{3, 4}, {30, -30, 40, -40}}));
  EXPECT_EQ(sink->blocks[2], (Block{{5, 6}, {50, -50, 60, -60}}));
  ASSERT_EQ(sink->adoptedAt.size(), 3u);
  // Equal addresses prove the reuse: while the sink holds the first array in `spare`, a fresh
  // allocation cannot have the same address.
  EXPECT_EQ(sink->adoptedAt[1], sink->adoptedAt[0]) << "the block given back is filled again";
  EXPECT_EQ(sink->adoptedAt[2], sink->adoptedAt[0]);
}

// Unlike `flush`, which keeps a point being written, `finish` ends the writer's work: two
// committed points go out and the uncommitted 3.0 does not.
TEST(BlockWriter, FinishHandsTheCompletePointsAndDropsThePointBeingWritten) {
  for (const bool adopts : {false, true}) {
    SCOPED_TRACE(adopts ? "the sink takes full blocks whole" : "the sink copies every block");
    YRef<RecordingSink> sink(new RecordingSink);
    sink->adopts = adopts;
    SimDataBlockWriter writer(sink, kResultSinkColumns, 9); // three points a block
    for (double v : {1.0, 2.0})
      writeResultSinkPoint(writer, v);
    writer.point()[0] = 3.0; // written, not complete
    writer.finish();
    using Block = std::vector<std::vector<double>>;
    ASSERT_EQ(sink->blocks.size(), 1u);
    EXPECT_EQ(sink->blocks[0], (Block{{1, 2}, {10, -10, 20, -20}}));
    // Two points of a possible three are more than half a block, so an adopting sink takes the
    // array whole even though it is not full.
    EXPECT_EQ(sink->adopted, adopts ? 1 : 0);
    // A second `finish` must find nothing left, so ending a writer twice does not repeat its last
    // points.
    writer.finish();
    EXPECT_EQ(sink->blocks.size(), 1u) << "nothing is handed twice";
  }
}

// Shows the size rule apart from the half-full rule: half of this block would be 100,000 points,
// and the cases stay below that, so a block taken whole here is taken for its size in bytes.
TEST(BlockWriter, TakesABlockOfAMegabyteWholeThoughLessThanHalfFull) {
  // A point is 3 * 8 = 24 bytes. 43,690 points make 1,048,560 bytes, just under 2^20 = 1,048,576,
  // and are copied; 43,691 make 1,048,584 and are taken whole.
  const struct {
    int points;
    int adopted;
  } cases[] = {{1000, 0}, {43690, 0}, {43691, 1}, {90000, 1}};
  for (const auto& c : cases) {
    YRef<RecordingSink> sink(new RecordingSink);
    sink->adopts = true;
    SimDataBlockWriter writer(sink, kResultSinkColumns, 3 * 200000); // 200,000 points a block
    for (int v = 0; v < c.points; ++v)
      writeResultSinkPoint(writer, v);
    writer.flush();
    EXPECT_EQ(sink->adopted, c.adopted) << c.points << " points of three values";
    ASSERT_EQ(sink->blocks.size(), 1u);
    ASSERT_EQ(sink->blocks[0][0].size(), static_cast<std::size_t>(c.points));
    // Counting starts at 0, so the last of 43,691 points holds 43,690, and its complex value ends
    // in -436,900. A block cut short or shifted would end in another number.
    EXPECT_EQ(sink->blocks[0][0].back(), c.points - 1);
    EXPECT_EQ(sink->blocks[0][1].back(), -10 * (c.points - 1));
  }
}

// Seventeen points fill blocks of 7, 7 and 3. The first must grow on its way to seven, and points
// committed before a growth have to survive it in their places.
TEST(BlockWriter, GrowsItsBlockWithoutLosingPoints) {
  YRef<RecordingSink> sink(new RecordingSink);
  SimDataBlockWriter writer(sink, kResultSinkColumns, 21); // seven points a block, room for two at first
  for (int v = 1; v <= 17; ++v)
    writeResultSinkPoint(writer, v);
  writer.flush();
  ASSERT_EQ(sink->blocks.size(), 3u);
  std::vector<double> reals;
  for (const auto& block : sink->blocks) {
    for (std::size_t p = 0; p < block[0].size(); ++p) {
      reals.push_back(block[0][p]);
      // A complex column stores its two parts side by side, so point p has them at 2p and 2p + 1;
      // both are checked against the real value of the same point.
      EXPECT_EQ(block[1][2 * p], 10 * block[0][p]);
      EXPECT_EQ(block[1][2 * p + 1], -10 * block[0][p]);
    }
  }
  EXPECT_EQ(sink->blocks[0][0].size(), 7u);
  EXPECT_EQ(reals, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
}

// The default space of 8,388,608 bytes is divided among the vectors of all processes, with 32,768
// bytes as the upper limit and 8, one double, as the lower. 256 vectors reach the limit exactly;
// 257 get 32,640 each, or 16,320 with two processes. No vectors gives the upper limit, and 0
// processes count as one.
TEST(RunDesc, VectorBuffersShareOneBlockOfPoints) {
  const struct {
    std::size_t vectors;
    int processes;
    std::uint32_t bytes;
  } cases[] = {{0, 1, 32768},       {1, 1, 32768},       {256, 1, 32768},   {257, 1, 32640},
               {3000000, 1, 8},     {50000000, 1, 8},    {257, 2, 16320},   {257, 0, 32640},
               {256, 4, 8192}};
  for (const auto& c : cases)
    EXPECT_EQ(chooseVectorBufferSize(c.vectors, c.processes), c.bytes) << c.vectors << " / " << c.processes;
  // Three million vectors need about a block of disk at start, not 96 GB.
  EXPECT_LT(3000000ull * chooseVectorBufferSize(3000000), 32ull << 20);
  // The options set the largest buffer and the space the vectors share.
  sp_SetUserOption("MaxVectorBufferSize", "1000");
  // With 80,000 bytes to share, 5 vectors could have 16,000 each but are held to the largest size
  // of 1,000, while 100 vectors get 800 each.
  sp_SetUserOption("TotalVectorBufferSize", "80000");
  EXPECT_EQ(chooseVectorBufferSize(5), 1000u);
  EXPECT_EQ(chooseVectorBufferSize(100), 800u);
  EXPECT_EQ(keptVectorBufferSize(), 1000u);
  // The options outlive this test, and an empty value brings the defaults back; tests that run
  // later count on them.
  sp_SetUserOption("MaxVectorBufferSize", "");
  sp_SetUserOption("TotalVectorBufferSize", "");
}

// Of several processes, each hands its first block on once its part of it
// is full; later blocks, and the blocks of one process, go full.
TEST(BlockWriter, ProcessesHandTheirFirstBlocksAtDifferentMoments) {
  // The first block goes after blockPoints * (index + 1) / processes points: of four processes,
  // index 0 sends after 1 point, index 1 after 2 and index 3 after 4. An index outside the range,
  // such as 5 or -1 of two, leaves the first block at its full four points.
  const struct {
    int processes, index;
    std::size_t firstPoints;
  } cases[] = {{1, 0, 4}, {4, 0, 1}, {4, 1, 2}, {4, 3, 4}, {2, 5, 4}, {2, -1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.processes) + " / " + std::to_string(c.index));
    YRef<RecordingSink> sink(new RecordingSink);
    SimDataBlockWriter writer(sink, kResultSinkColumns, 12); // four points a block
    writer.staggerFirstBlock(c.processes, c.index);
    // Twelve points are enough to complete a second block whatever the size of the first, as the
    // two together need at most eight.
    for (int v = 1; v <= 12; ++v)
      writeResultSinkPoint(writer, v);
    ASSERT_GE(sink->blocks.size(), 2u);
    EXPECT_EQ(sink->blocks[0][0].size(), c.firstPoints);
    EXPECT_EQ(sink->blocks[1][0].size(), 4u);
  }
}

// The limit of six values means two points a block. The first commit does not fill the block and
// passes; the second does, and the sink's refusal must come out of that very commit as an
// exception.
TEST(BlockWriter, RefusedBlockThrowsAtOnce) {
  YRef<RecordingSink> sink(new RecordingSink);
  sink->refuse = true;
  SimDataBlockWriter writer(sink, kResultSinkColumns, 6);
  writeResultSinkPoint(writer, 1.0);
  EXPECT_THROW(writeResultSinkPoint(writer, 2.0), SimDataBufferException) << "the writer does not wait for a block";
}

// Covers how columns map a block to vectors: they may come in another order than the vectors, and
// values that no column names, here the 99.0 at offset 3, are passed over.
TEST(LocalSimData, AppendsBlocksOfPointsToEachVector) {
  LocalSimData sink;
  YString group;
  sink.makeGroup("t", "ac", 1, &group, AnalysisInfo());
  VectorDefinition data[2];
  data[0].name = "frequency";
  data[0].referenceIndex = 0;
  data[1].name = "out";
  data[1].kind = VectorDefinition::ComplexData;
  data[1].referenceIndex = 0;
  int statuses[2] = {-1, -1};
  ASSERT_EQ(sink.makeVector(data, 2, statuses), SIMDATA_OK);
  // Each point: the complex value first, then the frequency, then a spare value.
  const double points[] = {1.5, -1.5, 10.0, 99.0, 2.5, -2.5, 20.0, 99.0};
  const PointColumn columns[] = {{1, 0, 2}, {0, 2, 1}};
  EXPECT_EQ(sink.addPoints(points, 2, 4, columns, 2), SIMDATA_OK);
  const ResultGroup& stored = *vec_FindGroup(group);
  EXPECT_EQ(stored.vectorValues(0), (std::vector<double>{10.0, 20.0}));
  EXPECT_EQ(stored.vectorValues(1), (std::vector<double>{1.5, -1.5, 2.5, -2.5}));
  // The group has vectors 0 and 1, so index 2 names none and the block is refused.
  const PointColumn outside[] = {{2, 0, 1}};
  EXPECT_EQ(sink.addPoints(points, 1, 4, outside, 1), SIMDATA_BAD_INDEX);
  // This column starts at offset 3 and is two wide, so it would end at 5 in a point of four values
  // and read into the next point or past the array.
  const PointColumn beyond[] = {{0, 3, 2}};
  EXPECT_EQ(sink.addPoints(points, 1, 4, beyond, 1), SIMDATA_WRITE_FAILED) << "a column past the point";
  // Still the two values of the first block: the refused ones appended nothing.
  EXPECT_EQ(stored.valueCount(0), 2u);
  // Groups live in a store shared by the whole process and are not removed with the sink, so each
  // test clears what it made.
  vec_DestroyAllGroups();
}

// Joins the real writer to the real local sink, where the store keeps the handed arrays as chunks.
// What has been stored must stay unchanged while the writer goes on with later points.
TEST(LocalSimData, KeepsTheWritersBlocksWithoutLosingOrMovingPoints) {
  YRef<LocalSimData> sink(new LocalSimData);
  YString group;
  sink->makeGroup("t", "ac", 1, &group, AnalysisInfo());
  VectorDefinition data[2];
  data[0].name = "frequency";
  data[0].referenceIndex = 0;
  data[1].name = "out";
  data[1].kind = VectorDefinition::ComplexData;
  data[1].referenceIndex = 0;
  int statuses[2] = {-1, -1};
  ASSERT_EQ(sink->makeVector(data, 2, statuses), SIMDATA_OK);
  // The definitions' columns in the order the writer's sink sees them.
  SimDataBlockWriter writer(sink, {{1, 0, 2}, {0, 2, 1}}, 9); // three points a block
  std::vector<double> frequencies, values;
  for (int v = 1; v <= 11; ++v) {
    writer.point()[0] = v;
    writer.point()[1] = -v;
    writer.point()[2] = 10 * v;
    frequencies.push_back(10 * v);
    values.insert(values.end(), {double(v), double(-v)});
    writer.commitPoint();
  }
  writer.point()[2] = 99.0; // written, not complete
  writer.flush();
  const ResultGroup& stored = *vec_FindGroup(group);
  // Eleven points at three a block make chunks of 3, 3, 3 and 2, the last one sent by the flush.
  EXPECT_EQ(stored.chunks().size(), 4u);
  EXPECT_EQ(stored.vectorValues(0), frequencies);
  EXPECT_EQ(stored.vectorValues(1), values);
  EXPECT_EQ(writer.point()[2], 99.0) << "the point being written stays with the writer";
  const PointColumn outside[] = {{2, 0, 1}};
  // Index 2 lies past the two vectors, so the block is refused although the sink was given its
  // ownership, and the count below stays at 11.
  EXPECT_EQ(sink->adoptPoints(std::make_unique<double[]>(3), 1, 3, outside, 1), SIMDATA_BAD_INDEX);
  EXPECT_EQ(stored.valueCount(0), 11u);
  vec_DestroyAllGroups();
}

// Columns a writer bound serve the blocks that name that very array while
// it is bound: a later use of the array's memory, or columns that name no
// vector, are checked as any block's are.
TEST(LocalSimData, BoundColumnsServeOnlyTheirWriter) {
  // `bound` and `atBlock` need the same length, since the second is copied over the first in
  // place.
  struct Case {
    const char* what;
    std::vector<PointColumn> bound;    // the columns as bound
    bool unbind;                       // the writer ends before the block
    std::vector<PointColumn> atBlock;  // the array's columns when the block comes
    int status;
    std::vector<double> a;             // then the values of vector "a"
  };
  const Case cases[] = {
      {"bound", {{0, 0, 1}, {1, 1, 1}}, false, {{0, 0, 1}, {1, 1, 1}}, SIMDATA_OK, {2.0, 4.0}},
      {"unbound, the memory reused for other columns",
       {{0, 0, 1}, {1, 1, 1}}, true, {{1, 0, 1}, {0, 1, 1}}, SIMDATA_OK, {1.0, 3.0}},
      {"bound columns that name no vector", {{0, 0, 1}, {5, 1, 1}}, false, {{0, 0, 1}, {5, 1, 1}},
       SIMDATA_BAD_INDEX, {}},
  };
  const auto makeGroup = [](LocalSimData& sink) {
    YString group;
    sink.makeGroup("t", "tran", 1, &group, AnalysisInfo());
    VectorDefinition data[2];
    data[0].name = "time";
    data[0].referenceIndex = 0;
    data[1].name = "a";
    data[1].referenceIndex = 0;
    int statuses[2] = {-1, -1};
    EXPECT_EQ(sink.makeVector(data, 2, statuses), SIMDATA_OK);
    return group;
  };
  // Two points of two values: a column at offset 1 gives vector "a" 2 and 4, one at offset 0 gives
  // it 1 and 3. A binding wrongly kept after `unbindPointColumns` would therefore show as 2 and 4
  // in the second case.
  const double points[] = {1.0, 2.0, 3.0, 4.0};
  for (const Case& c : cases) {
    LocalSimData sink;
    const YString group = makeGroup(sink);
    std::vector<PointColumn> columns = c.bound;
    sink.bindPointColumns(columns.data(), columns.size(), 2);
    if (c.unbind)
      sink.unbindPointColumns(columns.data());
    // Copying into the existing array keeps its address, which is what the sink knows a binding
    // by; a new array would not test the reuse of the memory.
    std::copy(c.atBlock.begin(), c.atBlock.end(), columns.begin());
    EXPECT_EQ(sink.addPoints(points, 2, 2, columns.data(), columns.size()), c.status) << c.what;
    EXPECT_EQ(vec_FindGroup(group)->vectorValues(1), c.a) << c.what;
    vec_DestroyAllGroups();
  }
}

// Goes through the sink's states in order, from no group to a group without vectors to one with
// them. Later answers depend on the calls before them, so the steps cannot be reordered freely.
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
  EXPECT_EQ(sink.initialiseSimulationGroup("/tmp/never.raw", 1, nullptr, false), SIMDATA_NO_GROUP);

  YString group;
  sink.makeGroup("t", "tran", 1, &group, AnalysisInfo());
  // The alias keeps the name "out" of the data vector it was copied from, which the last check of
  // this test relies on.
  VectorDefinition alias = data[1];
  alias.kind = VectorDefinition::Alias;
  VectorDefinition mixed[2] = {data[0], alias};
  // One definition of the wrong kind refuses the whole batch. Nothing is made from it, or the next
  // call would answer that the vectors exist already.
  EXPECT_EQ(sink.makeVector(mixed, 2, statuses), SIMDATA_WRONG_KIND);
  EXPECT_EQ(sink.makeVector(data, 2, statuses), SIMDATA_OK);
  EXPECT_EQ(sink.makeVector(data, 2, statuses), SIMDATA_VECTORS_MADE);
  const double values[] = {1.0, 2.0};
  // A block for a single vector: "out" gets two values while "Time" stays empty. The valid indices
  // are 0 and 1, so 2 and -1 are refused.
  EXPECT_EQ(sink.addBlock(1, values, 2), SIMDATA_OK);
  EXPECT_EQ(sink.addBlock(2, values, 2), SIMDATA_BAD_INDEX);
  EXPECT_EQ(sink.addBlock(-1, values, 2), SIMDATA_BAD_INDEX);
  const ResultGroup& stored = *vec_FindGroup(group);
  EXPECT_EQ(stored.vectorValues(1), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(stored.referenceVector(), 0) << "the reference refers to itself";
  EXPECT_EQ(sink.makeAliasVector(data[1]), SIMDATA_WRONG_KIND);
  VectorDefinition taken = alias;
  EXPECT_EQ(sink.makeAliasVector(taken), SIMDATA_EXISTS) << "a data vector has the name";
  vec_DestroyAllGroups();
}

// Once the store deletes the group its vectors were made in, the sink lets
// them go: their operations answer a bad index and vectors may be made again.
// A notice for another group, or for a sink that has gone, changes nothing.
TEST(LocalSimData, DeletingTheGroupLetsItsVectorsGo) {
  VectorDefinition data[2];
  data[0].name = "Time";
  data[0].referenceIndex = 0;
  data[1].name = "out";
  data[1].referenceIndex = 0;
  int statuses[2] = {-1, -1};
  const double values[] = {1.0, 2.0};
  const PointColumn column{1, 0, 1};

  LocalSimData sink;
  YString first, second;
  sink.makeGroup("t", "tran", 1, &first, AnalysisInfo());
  ASSERT_EQ(sink.makeVector(data, 2, statuses), SIMDATA_OK);
  // A new group lets the sink make vectors again without a complaint that they exist, and from
  // here on its operations go to the second group.
  sink.makeGroup("t", "tran", 1, &second, AnalysisInfo());
  ASSERT_EQ(sink.makeVector(data, 2, statuses), SIMDATA_OK);
  ASSERT_EQ(vec_DestroyGroup(first, false), VEC_OK);
  EXPECT_EQ(sink.endSegment(0), SIMDATA_OK) << "another group's deletion";

  ASSERT_EQ(vec_DestroyGroup(second, false), VEC_OK);
  EXPECT_EQ(sink.endSegment(0), SIMDATA_BAD_INDEX);
  EXPECT_EQ(sink.addBlock(1, values, 2), SIMDATA_BAD_INDEX);
  EXPECT_EQ(sink.addPoints(values, 2, 1, &column, 1), SIMDATA_BAD_INDEX);
  // Differs from the answer of a sink that never had a group: this one remembers a group that is
  // no longer in the store.
  EXPECT_EQ(sink.makeVector(data, 2, statuses), SIMDATA_GROUP_MISSING) << "made again, in no group";

  YString third;
  {
    // The inner scope ends the sink before its group, so the deletion that follows has to cope
    // with a listener that is gone.
    LocalSimData gone;
    gone.makeGroup("t", "tran", 1, &third, AnalysisInfo());
    ASSERT_EQ(gone.makeVector(data, 2, statuses), SIMDATA_OK);
  }
  EXPECT_EQ(vec_DestroyGroup(third, false), VEC_OK) << "the notice finds its sink gone";
  vec_DestroyAllGroups();
}

// A batch of more names than are looked up ahead declares what the same
// definitions declare one by one: the first of two names, no data kinds,
// no name a data vector has.
TEST(LocalSimData, BatchOfAliasVectorsDeclaresWhatSingleOnesDo) {
  // Twenty alias names are followed by four special ones: "i3#P" repeats "I3#p" in another case,
  // "title" is a string, "skipped" has a data kind, and "out" is already a data vector.
  std::vector<std::string> names, texts;
  for (int k = 0; k < 20; ++k) {
    names.push_back("I" + std::to_string(k) + "#p");
    texts.push_back("-:I" + std::to_string(k) + "#n");
  }
  names.insert(names.end(), {"i3#P", "title", "skipped", "out"});
  texts.insert(texts.end(), {"-:other", "a run", "", "-:out"});
  std::vector<VectorDefinition> definitions(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    definitions[k].name = names[k].c_str();
    definitions[k].text = texts[k].c_str();
    definitions[k].physType = 3;
    definitions[k].kind = names[k] == "title"     ? VectorDefinition::StringValue
                          : names[k] == "skipped" ? VectorDefinition::RealData
                                                  : VectorDefinition::Alias;
  }
  VectorDefinition data[1];
  data[0].name = "out";
  data[0].referenceIndex = 0;
  int status = -1;
  std::vector<const ResultGroup*> groups;
  // The same definitions go into one group as a batch and into another one by one. The group
  // pointers stay usable after each sink ends, because the store owns the groups.
  for (const bool batch : {true, false}) {
    LocalSimData sink;
    YString group;
    sink.makeGroup("t", "tran", 1, &group, AnalysisInfo());
    ASSERT_EQ(sink.makeVector(data, 1, &status), SIMDATA_OK);
    if (batch)
      sink.makeAliasVectors(definitions.data(), definitions.size());
    else
      for (const VectorDefinition& definition : definitions)
        sink.makeAliasVector(definition);
    groups.push_back(vec_FindGroup(group));
  }
  // Of 24 definitions, the 20 aliases and "title" are declared; the repeated name, the data kind
  // and the name of the data vector are left out.
  EXPECT_EQ(groups[0]->items.size(), 21u);
  EXPECT_EQ(groups[0]->findItem(std::string_view("i3#p"))->text, "-:I3#n") << "the first of two names stays";
  for (const std::string& name : names) {
    const std::optional<NamedItem> batched = groups[0]->findItem(std::string_view(name));
    const std::optional<NamedItem> single = groups[1]->findItem(std::string_view(name));
    // Absence is compared too: "skipped" and "out" must be missing from both groups, and the
    // fields are compared just for names that were found.
    ASSERT_EQ(batched.has_value(), single.has_value()) << name;
    if (batched) {
      EXPECT_TRUE(batched->name == single->name && batched->text == single->text &&
                  batched->physType == single->physType && batched->kind == single->kind)
          << name;
    }
  }
  vec_DestroyAllGroups();
}

TEST(LocalSimData, InitialisingTheGroupNamesItsResultsAndKeepsTheMemoryFlag) {
  const std::string path = ::testing::TempDir() + "local-sink-init.raw";
  for (const bool inMemory : {false, true}) {
    LocalSimData sink;
    YString group;
    sink.makeGroup("t", "tran", 1, &group, AnalysisInfo());
    // The string starts with a wrong text so that a call that leaves it untouched is noticed.
    YString resultName("stale");
    ASSERT_EQ(sink.initialiseSimulationGroup(YString(path), 2, &resultName, inMemory), SIMDATA_OK);
    EXPECT_EQ(resultName.str(), group.str());
    EXPECT_EQ(vec_FindGroup(group)->dataInMemory, inMemory);
    // The group has its data file from the first call, so a second initialisation is refused.
    EXPECT_EQ(sink.initialiseSimulationGroup(YString(path), 2, nullptr, inMemory), SIMDATA_FILE_ATTACHED);
    vec_DestroyAllGroups();
  }
  std::remove(path.c_str());
}

// The buffer sizes are the user options, truncated, 32 KB and 8 MB unless
// set; a size beyond 64 bits, negative or not a number reads as the nearest
// size that is one.
TEST(LocalSimData, BufferSizesComeFromTheUserOptions) {
  // Values with a suffix or exponent are read as numbers first: "64k" becomes 64,000 and "2.5e6"
  // becomes 2,500,000. "1e30" stops at 9.2e18, just below the largest 64-bit integer, and "1.9"
  // loses its fraction.
  const struct {
    const char *largest, *total;
    std::int64_t wantLargest, wantTotal;
  } cases[] = {
      {"", "", 32768, 8388608},
      {"4096", "1e9", 4096, 1000000000},
      {"64k", "2.5e6", 64000, 2500000},
      {"1e30", "1e30", static_cast<std::int64_t>(9.2e18), static_cast<std::int64_t>(9.2e18)},
      {"-3", "1.9", 0, 1},
      {"10", "-5", 10, 0},
      {"10", "nan", 10, 0},
  };
  LocalSimData sink;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.largest) + " / " + c.total);
    sp_SetUserOption("MaxVectorBufferSize", c.largest);
    sp_SetUserOption("TotalVectorBufferSize", c.total);
    // Starting from -1, which is not among the expected results, shows that both sizes are really
    // written.
    std::int64_t sizes[2] = {-1, -1};
    EXPECT_EQ(sink.getBufferSizes(sizes), SIMDATA_OK);
    EXPECT_EQ(sizes[0], c.wantLargest);
    EXPECT_EQ(sizes[1], c.wantTotal);
  }
  sp_SetUserOption("MaxVectorBufferSize", "");
  sp_SetUserOption("TotalVectorBufferSize", "");
}

TEST(LocalSimData, PostProcessesGoWithTheGroupAndGraphsAreLeftToAFrontEnd) {
  LocalSimData sink;
  // Accepted but not kept for later: the group made next holds just the two texts added after it,
  // unlike a linked data file, which is remembered until a group comes.
  EXPECT_EQ(sink.addPostProcess("before any group"), SIMDATA_OK);
  YString group;
  sink.makeGroup("t", "tran", 1, &group, AnalysisInfo());
  EXPECT_EQ(sink.addPostProcess("Show out"), SIMDATA_OK);
  EXPECT_EQ(sink.addPostProcess("Measure rise"), SIMDATA_OK);
  const std::vector<YString>& texts = vec_FindGroup(group)->postProcesses;
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].str(), "Show out");
  EXPECT_EQ(texts[1].str(), "Measure rise");
  const NameValuePair property{YString("color"), YString("red")};
  // The call succeeds so that a run with graphs can go on, yet the group gains neither a vector
  // nor an item from it.
  EXPECT_EQ(sink.defineExpressionVector("out", &property, 1, false, "", true), SIMDATA_OK);
  EXPECT_EQ(vec_FindGroup(group)->vectors.size() + vec_FindGroup(group)->items.size(), 0u);
  EXPECT_EQ(sink.takeTransceiver(), nullptr);
  vec_DestroyAllGroups();
}

// A data file of a transient group with Time and "out".
std::string writeResultSinkFile(const char* suffix, const char* secondName, std::vector<double> points) {
  YString group;
  vec_MakeGroup("t", "tran", &group, 1, AnalysisInfo(), false);
  int index = -1;
  // "Time" is its own reference and gets index 0, which the second vector then names as its
  // reference. Both are filled from pairs: {2, 12, 3, 13} gives Time 2, 3 and the other vector 12,
  // 13.
  vec_MakeVector(group, "Time", 4, false, kVecOwnReference, false, &index);
  vec_MakeVector(group, secondName, 2, false, 0, false, &index);
  const PointColumn columns[] = {{0, 0, 1}, {1, 1, 1}};
  vec_AppendPoints(group, points.data(), points.size() / 2, 2, columns, 2);
  const std::string path = ::testing::TempDir() + "local-sink-" + suffix + ".raw";
  EXPECT_TRUE(vec_WriteRawFile(*vec_FindGroup(group), YString(path)));
  // With the group gone from the store, later appends can take the points from nowhere but the
  // file.
  vec_DestroyGroup(group, false);
  return path;
}

// The codes of the operations on data files, step by step: before a group,
// with one, for files that cannot be opened or do not match.
TEST(LocalSimData, AppendsAndLinksDataFilesWithTheirCodes) {
  const std::string good = writeResultSinkFile("good", "out", {2.0, 12.0, 3.0, 13.0});
  const std::string other = writeResultSinkFile("other", "elsewhere", {2.0, 12.0});
  const std::string missing = good + ".missing";
  LocalSimData sink;
  VectorDefinition data[2];
  data[0].name = "Time";
  data[0].referenceIndex = 0;
  data[1].name = "out";
  data[1].referenceIndex = 0;
  int statuses[2] = {-1, -1};
  YString group;
  // Looks the vector up by name on each call. It needs the group to exist, so the step that
  // deletes the group gives no values to compare.
  const auto outValues = [&group] {
    const ResultGroup& stored = *vec_FindGroup(group);
    return stored.vectorValues(stored.findVector(std::string_view("out")));
  };
  // The steps share one sink and one group, and each builds on the state the earlier ones left.
  // The operations run in the loop below, not while this table is built.
  const struct {
    const char* step;
    std::function<int()> operation;
    int code;
    std::vector<double> out = {}; // the values of "out" afterwards, when given
  } steps[] = {
      {"append without a group", [&] { return sink.appendGroup(YString(good)); }, SIMDATA_NO_GROUP},
      {"append linked without a group", [&] { return sink.appendLinkedDataFiles(); }, SIMDATA_NO_GROUP},
      {"link without a group is remembered", [&] { return sink.linkDataFile(YString(good)); }, SIMDATA_OK},
      {"the reserved operation", [&] { return sink.reservedOperation(); }, SIMDATA_OK},
      {"the group takes the remembered link",
       [&] {
         // Here the returned number is a count, not a status: one linked file, the one named
         // before any group existed. The step also gives the group its first point, Time 0 and
         // "out" 10.
         sink.makeGroup("t", "tran", 1, &group, AnalysisInfo());
         sink.makeVector(data, 2, statuses);
         const double start[] = {0.0, 10.0};
         sink.addBlock(0, start, 1);
         sink.addBlock(1, start + 1, 1);
         return static_cast<int>(vec_FindGroup(group)->linkedDataFiles.size());
       },
       1},
      {"a file that cannot be opened", [&] { return sink.appendGroup(YString(missing)); }, SIMDATA_CANNOT_OPEN_GROUP},
      {"a file whose vectors differ", [&] { return sink.appendGroup(YString(other)); }, SIMDATA_APPEND_FAILED},
      {"a file that fits", [&] { return sink.appendGroup(YString(good)); }, SIMDATA_OK, {10.0, 12.0, 13.0}},
      {"the linked file", [&] { return sink.appendLinkedDataFiles(); }, SIMDATA_OK, {10.0, 12.0, 13.0, 12.0, 13.0}},
      {"a link that cannot be read", [&] { return sink.linkDataFile(YString(missing)); }, SIMDATA_OK},
      {"appending it", [&] { return sink.appendLinkedDataFiles(); }, SIMDATA_LINK_FAILED,
       {10.0, 12.0, 13.0, 12.0, 13.0}},
      {"the reserved operation with a group", [&] { return sink.reservedOperation(); }, SIMDATA_OK},
      {"linking to a group that is gone",
       [&] {
         // Once the sink's group has been deleted, a link is refused instead of remembered, in
         // contrast to the link made before the first group.
         vec_DestroyGroup(group, false);
         return sink.linkDataFile(YString(good));
       },
       SIMDATA_LINK_FAILED},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(step.operation(), step.code) << step.step;
    // An empty list means the values are not checked. Where a failing append does list them, they
    // equal the previous step's, which proves that nothing was added, not even the linked file
    // appended before.
    if (!step.out.empty()) {
      EXPECT_EQ(outValues(), step.out) << step.step;
    }
  }
  // Each append opened a copy of its file (the three groups made before the
  // probe) and destroyed it before answering.
  YString probe;
  vec_MakeGroup("probe", "tran", &probe, 1, AnalysisInfo(), false);
  // Group names are the analysis name and a running number, so dropping the four letters of "tran"
  // leaves the number. If the probe were tran12, then tran11, tran10 and tran9 must no longer be
  // found.
  const int serial = std::stoi(probe.str().substr(4));
  for (int k = 1; k <= 3; ++k)
    EXPECT_EQ(vec_FindGroup(YString("tran" + std::to_string(serial - k))), nullptr);
  vec_DestroyAllGroups();
  for (const std::string& path : {good, other})
    std::remove(path.c_str());
}

} // namespace
