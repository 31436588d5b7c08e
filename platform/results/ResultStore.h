// The in-process store of result groups: vectors with their values and
// segments, divisions (the steps of a multi-step run), string items and alias
// vectors defined by expressions over the other vectors. A group's data file
// is written whenever its writer reports data: complete up to that point
// (a paused run), and again at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/support/YString.h"
#include "platform/results/AnalysisInfo.h"
#include "platform/results/DivisionData.h"
#include "platform/results/NameIndex.h"
#include "platform/results/NameList.h"
#include "platform/results/NamedItemTable.h"
#include "platform/results/PointLayout.h"

// Results of the vec_ functions.
enum VecError : int {
  VEC_OK = 0,
  VEC_NO_GROUP = 1,        // the group does not exist
  VEC_WRITE_FAILED = 6,    // writing the data file failed
  VEC_CANNOT_WRITE = 10,   // the data file cannot be opened for writing
  VEC_EXISTS = 11,         // a vector or item of that name exists
  VEC_BAD_NAME = 12,       // the name cannot name a vector
  VEC_FILE_ATTACHED = 15,  // the group has its data file already
  VEC_CANNOT_READ = 16,    // a data file cannot be opened or is not one
  VEC_NOT_MATCHING = 17,   // the groups to append do not hold the same vectors
};

// A vector's description; its values are kept in the group's chunks and its
// name in the group's list of vector names, at the same index. A group may
// have millions: the flags share the count's word. Its count of values is
// the group's to tell (ResultGroup::valueCount): the newest blocks of points
// are counted only once their layout changes.
struct StoredVector {
  std::int32_t physType = 2;
  int referenceIndex = -1;                // the vector holding the x values; -1 none
  std::uint64_t countedValues : 62 = 0;   // values of the blocks counted so far; complex ones count twice
  bool isComplex : 1 = false;
  bool ownReference : 1 = false;          // the x values of one vector alone: not a vector of the group by name
};
static_assert(sizeof(StoredVector) == 16);

class RawRowStream;
struct GroupRowStream;

// Values as the run handed them: a block of whole points, or values of one
// vector alone. A block whose rows went to the group's data file as the run
// went on keeps no values: they are read back from the file, where they lie
// as the file's rows (its layout's width is the row's).
struct ValueChunk {
  std::shared_ptr<const PointLayout> layout; // null: `values` belong to `vectorIndex` alone
  int vectorIndex = -1;
  std::size_t count = 0; // points of a block, values of one vector
  std::unique_ptr<double[]> values;
  std::shared_ptr<const RawRowStream> file; // where the rows are, when `values` is null
  std::uint64_t fileOffset = 0;

  // The values, read back into `buffer` when they are on file; null when
  // they cannot be read.
  const double* valuesOrRead(std::vector<double>& buffer) const;
};

struct StoredDivision {
  DivisionData data;
  std::size_t firstPoint = 0; // points of the reference vector before the division
};

struct ResultGroup {
  YString name;
  YString title;
  YString analysisName;
  std::uint32_t runNumber = 0;
  AnalysisInfo info;
  // Added to only through the methods below, which keep the names in step.
  std::vector<StoredVector> vectors;
  // Per vector index: the value counts at which its segments end. Few
  // vectors have segments, so the records of the others carry none.
  std::unordered_map<int, std::vector<std::size_t>> segmentEnds;
  NamedItemTable items;
  std::vector<StoredDivision> divisions;
  std::vector<YString> postProcesses; // command texts that go with the group
  std::vector<YString> linkedDataFiles; // data files whose points are to be appended
  YString dataFile;
  bool fileGoesWithGroup = false;
  // The run asked for its data to be held in memory rather than buffered on
  // disk; this store holds every group's values in memory either way.
  bool dataInMemory = false;
  bool finished = false;
  // The data file being written as the points arrive; null when it is not.
  std::shared_ptr<GroupRowStream> rowStream;
  // The memory of the last block whose rows went to the file, at least
  // `spareValues` values, for the run's writer to fill again.
  std::unique_ptr<double[]> spareBlock;
  std::size_t spareValues = 0;
  // Called once the group has been removed from the store.
  std::vector<std::function<void()>> deleteNotifiers;

  // The name of vector `index`, and the same as a null-terminated text;
  // both stay valid until the group gets another vector.
  std::string_view vectorName(std::size_t index) const { return vectorNames_[index]; }
  const char* vectorNameText(std::size_t index) const { return vectorNames_.text(index); }
  int findVector(std::string_view name) const;
  int findVector(const YString& name) const { return findVector(name.view()); }
  std::optional<NamedItem> findItem(std::string_view name) const;
  std::optional<NamedItem> findItem(const YString& name) const { return findItem(name.view()); }
  // Adds the item unless a vector or an item has its name (VEC_EXISTS).
  int makeItem(const NamedItem& item) { return makeItem(item, sp_HashValue(item.name)); }
  // The same with the name's hash (sp_HashValue) given.
  int makeItem(const NamedItem& item, unsigned hash);
  // Room for `count` more vectors of `chars` name characters in all, their
  // records and their names' index.
  void reserveVectors(std::size_t count, std::size_t chars);
  // Room in the names' index for `count` more vectors and items.
  void reserveNames(std::size_t count) { nameIndex_.reserve(vectors.size() + items.size() + count); }
  // The same in the slot table of `spare` when it has the size needed (see NameIndex::reserve).
  void reserveNames(std::size_t count, NameIndex&& spare) {
    nameIndex_.reserve(vectors.size() + items.size() + count, std::move(spare));
  }
  // Adds a data vector, as vec_MakeVector does, to this group.
  int makeVector(std::string_view name, std::int32_t physType, bool isComplex, int referenceIndex, bool append,
                 int* index) {
    return makeVector(name, sp_HashValue(name), physType, isComplex, referenceIndex, append, index);
  }
  // The same with the name's hash (sp_HashValue) given.
  int makeVector(std::string_view name, unsigned hash, std::int32_t physType, bool isComplex, int referenceIndex,
                 bool append, int* index);
  // Starts loading where a name of hash `hash` is looked for, for a caller
  // that makes many vectors.
  void prefetchName(unsigned hash) const { nameIndex_.prefetch(hash); }
  // Gives vector `index` x values of its own, in a new vector that holds
  // them (named, but not found by name); its index comes back.
  int makeOwnReference(int index, std::string_view name, std::int32_t physType, bool isComplex);
  // Whether vector `index` has x values of its own, or holds such values.
  bool hasOwnXValues(int index) const;
  // The reference vector of the group: the one the others refer to; -1 none.
  int referenceVector() const;
  // The values stored for vector `index` (complex ones count twice), and
  // its points.
  std::size_t valueCount(std::size_t index) const;
  std::size_t pointCount(std::size_t index) const {
    return vectors[index].isComplex ? valueCount(index) / 2 : valueCount(index);
  }

  // Appends a block of whole points (copied) or values of one vector alone.
  void appendPoints(const double* points, std::size_t pointCount, std::size_t pointWidth,
                    const PointColumn* columns, std::size_t columnCount);
  // Keeps the block itself (at least `pointCount` points), not a copy.
  void adoptPoints(std::unique_ptr<double[]> points, std::size_t pointCount, std::size_t pointWidth,
                   const PointColumn* columns, std::size_t columnCount);
  // The layout of points of `pointWidth` values with these columns (the
  // last one made, while the columns stay the same); every column is to
  // name a vector of the group and lie in the point.
  std::shared_ptr<const PointLayout> layOutPoints(const PointColumn* columns, std::size_t columnCount,
                                                  std::size_t pointWidth);
  // Keeps a block of points of a layout made by layOutPoints.
  void adoptPoints(std::unique_ptr<double[]> points, std::size_t pointCount,
                   const std::shared_ptr<const PointLayout>& layout);
  void appendValues(int index, const double* values, std::size_t count);
  // The values of vector `index` in order (pairs for complex ones), gathered
  // from the chunks when asked for; none when a block whose rows are on file
  // cannot be read back.
  std::optional<std::vector<double>> vectorValues(int index) const;
  // The values of each vector of `indexes`, as vectorValues gives them, in
  // one pass over the chunks: a block whose rows are on file is read once
  // for all of them.
  std::optional<std::vector<std::vector<double>>> vectorValues(std::span<const int> indexes) const;
  const std::vector<ValueChunk>& chunks() const { return chunks_; }
  // The newest block, for the data file's stream to take its values.
  ValueChunk& lastChunk() { return chunks_.back(); }
  // The blocks whose rows are in `from`, from `fromStart` on, find them in
  // `to` from `toStart` on.
  void rowsMoved(const RawRowStream& from, const std::shared_ptr<const RawRowStream>& to, std::uint64_t fromStart,
                 std::uint64_t toStart);

private:
  // In the name index, an item's position is its index plus this; a
  // vector's is its index.
  static constexpr std::size_t kItemPosition = std::size_t{1} << 30;
  // The position in the name index of the vector or item named `name`, -1 none.
  int findName(std::string_view name) const;
  std::string_view nameAtPosition(std::size_t position) const {
    return position < kItemPosition ? vectorNames_[position] : items.nameAt(position - kItemPosition);
  }
  // Indexes the name of the vector or item about to be added at `position`
  // unless a vector or an item has it: the position of that one, -1 none.
  int claimName(std::string_view name, std::size_t position) { return claimName(name, sp_HashValue(name), position); }
  int claimName(std::string_view name, unsigned hash, std::size_t position);

  // Adds the points of the blocks not yet counted to their vectors' counts.
  void countPendingPoints();

  std::vector<ValueChunk> chunks_;
  std::shared_ptr<const PointLayout> lastLayout_; // reused while the blocks keep their layout
  // The blocks of one layout in a row are counted together when the next
  // block has another layout, so that a block of a wide layout costs no
  // pass over its columns: the layout and its points not yet counted.
  std::shared_ptr<const PointLayout> pendingLayout_;
  std::size_t pendingPoints_ = 0;
  // Per vector, in the order of `vectors`: its name. A run may keep millions
  // of vectors, so their names are packed end to end.
  NameList vectorNames_;
  // Positions by name: a run keeps thousands of vectors, looked up by name
  // at every point and for every alias; the names stay in their lists. A
  // name is a vector's or an item's, never both: one index holds both, so
  // that a name is looked up once to be found or added.
  NameIndex nameIndex_;
};

// Makes a group named after the analysis ("tran1", "op2" ...) and, unless
// told not to, makes it current; its name comes back in `groupName`.
int vec_MakeGroup(const YString& title, const YString& analysisName, YString* groupName, std::uint32_t runNumber,
                  const AnalysisInfo& info, bool makeCurrent = true);
int vec_SetCurrentGroup(const YString& name);
YString vec_GetCurrentGroupName();
// Removes the group from the store; its data file stays unless it was made
// to go with the group and `deleteFile` is set.
int vec_DestroyGroup(const YString& name, bool deleteFile);
void vec_DestroyAllGroups();
// Has `onDelete` called once the group is removed from the store (by
// vec_DestroyGroup or vec_DestroyAllGroups), on the thread that removes it
// and outside the store's lock; VEC_NO_GROUP when there is no such group.
int vec_InstallDeleteNotifier(const YString& group, std::function<void()> onDelete);
ResultGroup* vec_FindGroup(const YString& name);

// Adds a data vector whose x values are those of vector `referenceIndex`
// (-1 none, kVecOwnReference the vector itself); an existing one of that name
// is accepted with `append` (its index returned), else VEC_EXISTS.
constexpr int kVecOwnReference = -2;
int vec_MakeVector(const YString& group, const YString& name, std::int32_t physType, bool isComplex,
                   int referenceIndex, bool append, int* index);
int vec_AppendValues(const YString& group, int index, const double* values, std::size_t count);
// Keeps a copy of a block of `pointCount` points of `pointWidth` values each;
// every column's vector takes its values from it.
int vec_AppendPoints(const YString& group, const double* points, std::size_t pointCount, std::size_t pointWidth,
                     const PointColumn* columns, std::size_t columnCount);
// The same, keeping the block itself; it is released when the call fails.
int vec_AdoptPoints(const YString& group, std::unique_ptr<double[]> points, std::size_t pointCount,
                    std::size_t pointWidth, const PointColumn* columns, std::size_t columnCount);
// The layout of blocks of points with these columns, made once for all the
// blocks of one writer; null when there is no such group, or a column names
// none of its vectors or lies outside the point.
std::shared_ptr<const PointLayout> vec_LayOutPoints(const YString& group, const PointColumn* columns,
                                                    std::size_t columnCount, std::size_t pointWidth);
// vec_AppendPoints and vec_AdoptPoints for blocks of a layout that
// vec_LayOutPoints made for the group: their columns are not checked again.
// VEC_NO_GROUP when the group has fewer vectors than the layout was made for
// (not the group it was made for).
int vec_AppendLaidOutPoints(const YString& group, const std::shared_ptr<const PointLayout>& layout,
                            const double* points, std::size_t pointCount);
int vec_AdoptLaidOutPoints(const YString& group, const std::shared_ptr<const PointLayout>& layout,
                           std::unique_ptr<double[]> points, std::size_t pointCount);
// The memory of a block the group no longer needs, if it holds at least
// `values` values; null otherwise.
std::unique_ptr<double[]> vec_TakeSpareBlock(const YString& group, std::size_t values);
int vec_EndSegment(const YString& group, int index);
int vec_MakeString(const YString& group, const YString& name, const YString& text);
int vec_MakeAliasVector(const YString& group, const YString& name, const YString& expression,
                        std::int32_t physType);
int vec_AddGroupDivision(const YString& group, const DivisionData& division);
// Attaches a post-processing command text to the group.
int vec_AddPostProcess(const YString& group, const YString& text);
// Attaches the data file that the group's data goes to; the name the
// group's results are known by comes back in `resultName` (may be null).
// The path is checked, not written: VEC_CANNOT_WRITE when the file could not
// be put there, or the path names a pipe or a socket.
int vec_InitialiseSimulationGroup(const YString& group, const YString& dataFile, bool fileGoesWithGroup,
                                  bool dataInMemory = false, YString* resultName = nullptr);
// Writes the group's data file with every point so far; with `final` the
// group is complete.
int vec_DataSent(const YString& group, bool final);

// The values of a group's stored vectors, each gathered once and kept:
// those named to `gather` together in one pass over the group's blocks, any
// other when first asked for. Values that cannot be read back are not kept:
// asked for, they are none.
class VectorValueCache {
public:
  explicit VectorValueCache(const ResultGroup& group) : group_(group) {}
  const ResultGroup& group() const { return group_; }
  void gather(std::span<const int> indexes);
  const std::vector<double>* values(int index);
  // The values of vector `index`, given up by the cache.
  std::optional<std::vector<double>> take(int index);

private:
  const ResultGroup& group_;
  std::unordered_map<int, std::vector<double>> values_;
};

// The values of a data or alias vector of the group (pairs for complex
// ones); false when the name is neither, an alias cannot be evaluated, or
// the values cannot be read back from the data file.
bool vec_EvaluateVector(const ResultGroup& group, const YString& name, std::vector<double>& values,
                        bool* isComplex);
// The same, taking the stored vectors' values from `cache`.
bool vec_EvaluateVector(VectorValueCache& cache, const YString& name, std::vector<double>& values,
                        bool* isComplex);
// Adds to `indexes` the stored vectors whose values the evaluation of the
// data or alias vector `name` reads; false as vec_EvaluateVector would be.
bool vec_VectorsRead(const ResultGroup& group, const YString& name, std::vector<int>& indexes);

// The text of a division: the name, "=" and the value in engineering form.
YString vec_ComposeDivisionString(const YString& name, double value, std::int32_t physType);
