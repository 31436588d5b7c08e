// The process-wide store of result groups and the vec_ functions over it.
#include "platform/results/ResultStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <unordered_map>

#include "platform/support/EngFormat.h"
#include "platform/support/ReplacingFile.h"
#include "platform/results/AliasExpression.h"
#include "platform/results/RawFile.h"
#include "platform/results/RawRowStream.h"
#include "platform/results/RawStreaming.h"
#include "platform/results/ValueWalk.h"

namespace {

// Keeps the result groups in one list and offers functions that find a group by name and hand the
// work to its methods. Values come in as chunks: blocks of points that share a layout, or loose
// values of a single vector. A new block is offered to the group's data file stream as soon as it
// is stored, and later reads walk the chunks again, in memory or in the file. The mutex guards the
// list, the current name and the serials, but not the contents of a group, which are worked on
// after the lock is released. A group is made first, then its vectors, then points are sent, and
// vec_DataSent brings the data file up to date.
struct Store {
  std::mutex mutex;
  // A list, because vec_FindGroup hands out pointers to its elements: adding or erasing other
  // groups must not move them.
  std::list<ResultGroup> groups;
  YString current;
  std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> serials; // per analysis name, the last group number
};

// The static's initialisation runs once even when several threads make the first call together.
Store& store() {
  static Store* instance = new Store; // never destroyed: groups may be asked for at exit
  return *instance;
}

// The caller must hold the store's mutex. The names are compared without regard to case, and the
// pointer stays good after the lock is released, until the group is erased.
ResultGroup* findLocked(Store& s, const YString& name) {
  for (ResultGroup& group : s.groups)
    if (group.name.equalsNoCase(name.view()))
      return &group;
  return nullptr;
}

// Null for a null group as well as for an index out of range, so callers test a lookup by name and
// an index in one step. The pointer goes stale when a vector is added, since that may move the
// vectors.
StoredVector* vectorOf(ResultGroup* group, int index) {
  if (!group || index < 0 || static_cast<std::size_t>(index) >= group->vectors.size())
    return nullptr;
  return &group->vectors[static_cast<std::size_t>(index)];
}

} // namespace

// The index holds positions rather than names and reads a name back through its position. Vectors
// have their own index as position, items have kItemPosition plus theirs; a name not found gives a
// negative number.
int ResultGroup::findName(std::string_view name) const {
  return nameIndex_.find(name, [this](std::size_t at) { return nameAtPosition(at); });
}

// Gives the position that already has the name, or a negative number when the name was free and
// now belongs to `position`. The caller must then put the vector or item at exactly that position,
// because the index reads the name from there.
int ResultGroup::claimName(std::string_view name, unsigned hash, std::size_t position) {
  return nameIndex_.addUnlessPresent(name, position, hash,
                                     [this](std::size_t at) { return nameAtPosition(at); });
}

int ResultGroup::findVector(std::string_view vectorName) const {
  const int found = findName(vectorName);
  // One comparison drops both misses and items: a negative result turns into a huge unsigned
  // number, which is not below kItemPosition either.
  return static_cast<std::size_t>(found) < kItemPosition ? found : -1;
}

std::optional<NamedItem> ResultGroup::findItem(std::string_view itemName) const {
  const int found = findName(itemName);
  if (found < 0 || static_cast<std::size_t>(found) < kItemPosition)
    return std::nullopt;
  return items[static_cast<std::size_t>(found) - kItemPosition];
}

// std::vector::reserve takes a total, hence the present size is added to the count of new vectors.
void ResultGroup::reserveVectors(std::size_t count, std::size_t chars) {
  vectors.reserve(vectors.size() + count);
  vectorNames_.reserve(count, chars);
  reserveNames(count);
}

// Vectors and items share one name index, so an item is refused when a vector has its name too.
// The claimed position is the one that items.add fills next.
int ResultGroup::makeItem(const NamedItem& item, unsigned hash) {
  if (claimName(item.name, hash, kItemPosition + items.size()) >= 0)
    return VEC_EXISTS;
  items.add(item);
  return VEC_OK;
}

// For callers that keep their buffer: the values are copied into a block the group can own. The
// block is not zeroed first, as the copy overwrites the whole of it.
void ResultGroup::appendPoints(const double* points, std::size_t pointCount, std::size_t pointWidth,
                               const PointColumn* columns, std::size_t columnCount) {
  if (pointCount == 0)
    return;
  auto copy = std::make_unique_for_overwrite<double[]>(pointCount * pointWidth);
  std::copy(points, points + pointCount * pointWidth, copy.get());
  adoptPoints(std::move(copy), pointCount, pointWidth, columns, columnCount);
}

void ResultGroup::adoptPoints(std::unique_ptr<double[]> points, std::size_t pointCount, std::size_t pointWidth,
                              const PointColumn* columns, std::size_t columnCount) {
  // Leaves before the layout is made, so that an empty block does not replace the remembered
  // layout.
  if (pointCount == 0)
    return;
  adoptPoints(std::move(points), pointCount, layOutPoints(columns, columnCount, pointWidth));
}

// Giving back the same shared object for equal columns matters beyond saving memory: adoptPoints
// compares layouts by pointer to decide whether its running count goes on.
std::shared_ptr<const PointLayout> ResultGroup::layOutPoints(const PointColumn* columns, std::size_t columnCount,
                                                             std::size_t pointWidth) {
  // Blocks of one writer share their layout: it is made again only when the
  // columns change.
  if (!lastLayout_ || !lastLayout_->matches(columns, columnCount, pointWidth))
    lastLayout_ = std::make_shared<const PointLayout>(columns, columnCount, pointWidth, vectors.size());
  return lastLayout_;
}

void ResultGroup::adoptPoints(std::unique_ptr<double[]> points, std::size_t pointCount,
                              const std::shared_ptr<const PointLayout>& layout) {
  if (pointCount == 0)
    return;
  // Blocks of the same layout just raise one counter, whatever the number of columns. When the
  // layout changes, the points so far must be credited to the vectors of the old layout before it
  // is replaced. Three blocks of 100 points with one layout leave pendingPoints_ at 300 and the
  // vectors' own counts untouched.
  if (layout != pendingLayout_) {
    countPendingPoints();
    pendingLayout_ = layout;
  }
  pendingPoints_ += pointCount;
  ValueChunk& chunk = chunks_.emplace_back();
  chunk.layout = layout;
  chunk.count = pointCount;
  chunk.values = std::move(points);
  // Comes last because the stream looks at the newest chunk, which must be complete by then. The
  // chunk's values may be gone from memory afterwards, so code that needs them goes through
  // valuesOrRead.
  vec_StreamNewestBlock(*this);
}

// Settles the running count: 300 pending points add 600 to a vector whose column is 2 wide and 300
// to one whose column is 1 wide.
void ResultGroup::countPendingPoints() {
  if (!pendingLayout_)
    return;
  // A vector's values are those of its first column in the layout.
  const PointLayout& layout = *pendingLayout_;
  // A vector may have more than one column in a layout; the test against columnOf lets it be
  // counted once.
  for (std::size_t k = 0; k < layout.columnCount(); ++k)
    if (const PointColumn column = layout.column(k);
        layout.columnOf(static_cast<std::size_t>(column.vectorIndex)) == static_cast<int>(k))
      vectors[static_cast<std::size_t>(column.vectorIndex)].countedValues += pendingPoints_ * column.width;
  // Layout and count are cleared together, otherwise valueCount would add the same points a second
  // time.
  pendingLayout_.reset();
  pendingPoints_ = 0;
}

// Counts doubles, not points: 10 points of a column 2 wide are 20. The pending points are added on
// the fly, so a const read need not settle them first.
std::size_t ResultGroup::valueCount(std::size_t index) const {
  std::size_t count = vectors[index].countedValues;
  if (pendingLayout_)
    if (const int column = pendingLayout_->columnOf(index); column >= 0)
      count += pendingPoints_ * pendingLayout_->column(static_cast<std::size_t>(column)).width;
  return count;
}

// Makes a chunk without a layout, marked with its vector's index. The index is not checked here;
// vec_AppendValues does that before calling.
void ResultGroup::appendValues(int index, const double* values, std::size_t count) {
  if (count == 0)
    return;
  ValueChunk& chunk = chunks_.emplace_back();
  chunk.vectorIndex = index;
  chunk.count = count;
  chunk.values = std::make_unique_for_overwrite<double[]>(count);
  std::copy(values, values + count, chunk.values.get());
  // Goes straight to the vector's own count. The pending points can stay open, since valueCount
  // adds the two and their order does not matter.
  vectors[static_cast<std::size_t>(index)].countedValues += count;
}

// Points the chunks at the file their rows now lie in. A chunk keeps its distance from the start:
// with fromStart 1000 and toStart 1200, offset 5000 becomes 5200. Chunks that lie in another file,
// or in none, are left as they are.
void ResultGroup::rowsMoved(const RawRowStream& from, const std::shared_ptr<const RawRowStream>& to,
                            std::uint64_t fromStart, std::uint64_t toStart) {
  for (ValueChunk& chunk : chunks_)
    if (chunk.file.get() == &from) {
      chunk.file = to;
      chunk.fileOffset = chunk.fileOffset - fromStart + toStart;
    }
}

// The buffer is filled only when the values have to be read back; the pointer then leads into it
// and lasts until the buffer is changed. Null means that there is nothing to read or that the read
// failed. A chunk without a layout is not read from a file, because its size there comes from the
// layout's width.
const double* ValueChunk::valuesOrRead(std::vector<double>& buffer) const {
  if (values || !file || !layout)
    return values.get();
  buffer.resize(count * layout->width());
  return file->read(fileOffset, buffer.data(), buffer.size()) ? buffer.data() : nullptr;
}

std::optional<std::vector<double>> ResultGroup::vectorValues(int index) const {
  std::optional<std::vector<std::vector<double>>> values = vectorValues(std::span<const int>(&index, 1));
  if (!values)
    return std::nullopt;
  return std::move(values->front());
}

// Gathers the vectors asked for in a single walk over the chunks, so asking for ten at once costs
// one pass rather than ten. The lists come back in the order of `indexes`; if the walk does not
// reach its end, nothing is returned rather than part of the values.
std::optional<std::vector<std::vector<double>>> ResultGroup::vectorValues(std::span<const int> indexes) const {
  std::vector<std::vector<double>> values(indexes.size());
  // Per vector: the first request for it, its slot in the walk; the values
  // of a vector asked for twice are gathered once and copied at the end.
  std::vector<std::size_t> requestOf(vectors.size(), kNoSlot);
  for (std::size_t r = 0; r < indexes.size(); ++r) {
    // For the indexes 5, 2, 5 vector 5 gets slot 0 and vector 2 slot 1; the third request finds
    // slot 0 taken and is filled after the walk.
    std::size_t& first = requestOf[static_cast<std::size_t>(indexes[r])];
    if (first != kNoSlot)
      continue;
    first = r;
    values[r].reserve(valueCount(static_cast<std::size_t>(indexes[r])));
  }
  // Takes the values of a chunk that belongs to one vector: they are already side by side.
  const auto loose = [&values](std::size_t r, const double* from, std::size_t count) {
    values[r].insert(values[r].end(), from, from + count);
    return true;
  };
  const auto points = [&values](const double* block, std::size_t count, std::size_t width,
                                std::span<const WantedColumn> wanted) {
    // A few neighbouring columns at a time: each pass over the points reads
    // whole cache lines of them.
    constexpr std::size_t kTile = 8;
    // Twenty wanted columns are done in passes of 8, 8 and 4. Each pass runs through the points in
    // order and each column has its own list, so the values of a vector stay in point order.
    for (std::size_t tile = 0; tile < wanted.size(); tile += kTile) {
      const std::size_t end = std::min(wanted.size(), tile + kTile);
      const double* point = block;
      for (std::size_t p = 0; p < count; ++p, point += width)
        for (std::size_t w = tile; w < end; ++w) {
          std::vector<double>& to = values[wanted[w].slot];
          to.insert(to.end(), point + wanted[w].offset, point + wanted[w].offset + wanted[w].width);
        }
    }
    return true;
  };
  if (walkVectorValues(*this, requestOf, loose, points) != ValueWalkEnd::Done)
    return std::nullopt;
  // Has to wait for the walk to end, as the first request's list is complete only then.
  for (std::size_t r = 0; r < indexes.size(); ++r)
    if (const std::size_t first = requestOf[static_cast<std::size_t>(indexes[r])]; first != r)
      values[r] = values[first];
  return values;
}

// Moves a cached vector out instead of copying it, so a later request for the same index reads it
// from the group again. Values that were not cached go to the caller without being kept.
std::optional<std::vector<double>> VectorValueCache::take(int index) {
  const auto found = values_.find(index);
  if (found == values_.end())
    return group_.vectorValues(index);
  std::vector<double> values = std::move(found->second);
  values_.erase(found);
  return values;
}

// Fetches what the cache lacks in one walk. A failure is not reported and leaves the cache as it
// was; values() then tries the vector by itself and gives the result.
void VectorValueCache::gather(std::span<const int> indexes) {
  std::vector<int> missing;
  for (int index : indexes)
    if (!values_.contains(index))
      missing.push_back(index);
  std::optional<std::vector<std::vector<double>>> gathered = group_.vectorValues(missing);
  if (!gathered)
    return;
  // An index listed twice is in `missing` twice; try_emplace keeps the first list and ignores the
  // second.
  for (std::size_t k = 0; k < missing.size(); ++k)
    values_.try_emplace(missing[k], std::move((*gathered)[k]));
}

// The pointer leads into the cache, so a take() of the same index ends its use. Null when the
// group cannot give the values; nothing is cached then and the next call tries again.
const std::vector<double>* VectorValueCache::values(int index) {
  auto found = values_.find(index);
  if (found == values_.end()) {
    std::optional<std::vector<double>> values = group_.vectorValues(index);
    if (!values)
      return nullptr;
    found = values_.emplace(index, std::move(*values)).first;
  }
  return &found->second;
}

// The first reference found that was not made by makeOwnReference. A vector made with
// kVecOwnReference refers to itself and can be the answer too; -1 when no vector has such a
// reference.
int ResultGroup::referenceVector() const {
  for (const StoredVector& vector : vectors)
    if (vector.referenceIndex >= 0 && !vectors[static_cast<std::size_t>(vector.referenceIndex)].ownReference)
      return vector.referenceIndex;
  return -1;
}

int ResultGroup::makeOwnReference(int index, std::string_view referenceName, std::int32_t physType,
                                  bool isComplex) {
  StoredVector& reference = vectors.emplace_back();
  // Added to the names in step with the vectors, so that both have the same position, but not
  // claimed in the name index. Several references can therefore share a name, and findVector does
  // not find them by it.
  vectorNames_.add(referenceName);
  reference.physType = physType;
  reference.isComplex = isComplex;
  reference.ownReference = true;
  const int at = static_cast<int>(vectors.size() - 1);
  // The vector is looked up by index again because emplace_back may have moved the vectors.
  vectors[static_cast<std::size_t>(index)].referenceIndex = at;
  return at;
}

// True for both sides of the pair: the reference that makeOwnReference made and the vector that
// refers to it.
bool ResultGroup::hasOwnXValues(int index) const {
  const StoredVector& vector = vectors[static_cast<std::size_t>(index)];
  return vector.ownReference ||
         (vector.referenceIndex >= 0 && vectors[static_cast<std::size_t>(vector.referenceIndex)].ownReference);
}

int vec_MakeGroup(const YString& title, const YString& analysisName, YString* groupName, std::uint32_t runNumber,
                  const AnalysisInfo& info, bool makeCurrent) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  const std::string base = analysisName.isEmpty() ? std::string("group") : analysisName.str();
  YString name;
  // The serial alone does not make a name unique: analysis "tran1" with serial 1 and analysis
  // "tran" with serial 11 both give "tran11", so numbers are tried until one is free. Serials are
  // not set back when groups are destroyed, so after tran2 is destroyed the next one is still
  // tran3.
  do
    name = YString(base + std::to_string(++s.serials[base]));
  while (findLocked(s, name));
  ResultGroup& group = s.groups.emplace_back();
  group.name = name;
  group.title = title;
  group.analysisName = analysisName;
  group.runNumber = runNumber;
  group.info = info;
  if (makeCurrent)
    s.current = name;
  if (groupName)
    *groupName = name;
  return VEC_OK;
}

int vec_SetCurrentGroup(const YString& name) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  if (!findLocked(s, name))
    return VEC_NO_GROUP;
  s.current = name;
  return VEC_OK;
}

YString vec_GetCurrentGroupName() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  return s.current;
}

namespace {

// To be called without the store's mutex. A notifier may call vec_ functions, which lock that
// mutex, and std::mutex cannot be locked twice by one thread.
void notifyDeleted(std::vector<std::function<void()>>& notifiers) {
  for (const std::function<void()>& notify : notifiers)
    notify();
}

} // namespace

int vec_DestroyGroup(const YString& name, bool deleteFile) {
  std::vector<std::function<void()>> notifiers;
  {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.groups.begin();
    while (it != s.groups.end() && !it->name.equalsNoCase(name.view()))
      ++it;
    if (it == s.groups.end())
      return VEC_NO_GROUP;
    // The file is removed only if the caller asks for it and the group was set up to take its file
    // along.
    if (deleteFile && it->fileGoesWithGroup && !it->dataFile.isEmpty())
      std::remove(it->dataFile.c_str());
    // Moved out before the erase, which would destroy them with the group. They run after the
    // lock's scope ends and find the group already gone from the store.
    notifiers = std::move(it->deleteNotifiers);
    s.groups.erase(it);
    if (s.current.equalsNoCase(name.view()))
      s.current = YString();
  }
  notifyDeleted(notifiers);
  return VEC_OK;
}

// Collects the notifiers of the groups first and runs them once the store is empty. Unlike
// vec_DestroyGroup it leaves the data files where they are.
void vec_DestroyAllGroups() {
  std::vector<std::function<void()>> notifiers;
  {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    for (ResultGroup& group : s.groups)
      for (std::function<void()>& notify : group.deleteNotifiers)
        notifiers.push_back(std::move(notify));
    s.groups.clear();
    s.current = YString();
  }
  notifyDeleted(notifiers);
}

int vec_InstallDeleteNotifier(const YString& group, std::function<void()> onDelete) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  ResultGroup* found = findLocked(s, group);
  if (!found)
    return VEC_NO_GROUP;
  // A group can have several notifiers; they run in the order they were installed.
  found->deleteNotifiers.push_back(std::move(onDelete));
  return VEC_OK;
}

// The lock covers the search alone. The caller must see to it that the group is not destroyed
// while the pointer is in use.
ResultGroup* vec_FindGroup(const YString& name) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  return findLocked(s, name);
}

int ResultGroup::makeVector(std::string_view vectorName, unsigned hash, std::int32_t physType, bool isComplex,
                            int referenceIndex, bool append, int* index) {
  if (vectorName.empty())
    return VEC_BAD_NAME;
  if (const int existing = claimName(vectorName, hash, vectors.size()); existing >= 0) {
    // With `append` an existing vector is taken as it is: the type, complex flag and reference
    // passed in are ignored. An item of that name is refused even then, since it cannot take
    // values.
    if (!append || static_cast<std::size_t>(existing) >= kItemPosition)
      return VEC_EXISTS;
    *index = existing;
    return VEC_OK;
  }
  StoredVector& vector = vectors.emplace_back();
  vectorNames_.add(vectorName);
  vector.physType = physType;
  vector.isComplex = isComplex;
  *index = static_cast<int>(vectors.size() - 1);
  // The vector's own index is known only now that it has been added, so the caller passes
  // kVecOwnReference to make it refer to itself.
  vector.referenceIndex = referenceIndex == kVecOwnReference ? *index : referenceIndex;
  return VEC_OK;
}

int vec_MakeVector(const YString& groupName, const YString& name, std::int32_t physType, bool isComplex,
                   int referenceIndex, bool append, int* index) {
  ResultGroup* group = vec_FindGroup(groupName);
  if (!group)
    return VEC_NO_GROUP;
  return group->makeVector(name.view(), physType, isComplex, referenceIndex, append, index);
}

int vec_AppendValues(const YString& groupName, int index, const double* values, std::size_t count) {
  ResultGroup* group = vec_FindGroup(groupName);
  // An index out of range is reported as VEC_NO_GROUP as well.
  if (!vectorOf(group, index))
    return VEC_NO_GROUP;
  group->appendValues(index, values, count);
  return VEC_OK;
}

namespace {

// The group when every column lies in the point and names one of its vectors.
ResultGroup* pointsTarget(const YString& groupName, std::size_t pointWidth, const PointColumn* columns,
                          std::size_t columnCount) {
  ResultGroup* group = vec_FindGroup(groupName);
  if (!group)
    return nullptr;
  // Checked here because the layout and counting code below indexes vectors and points without
  // checks of its own. A column at offset 3 and 2 wide needs points at least 5 wide.
  for (std::size_t k = 0; k < columnCount; ++k)
    if (!vectorOf(group, columns[k].vectorIndex) || columns[k].offset + columns[k].width > pointWidth)
      return nullptr;
  return group;
}

} // namespace

int vec_AppendPoints(const YString& groupName, const double* points, std::size_t pointCount, std::size_t pointWidth,
                     const PointColumn* columns, std::size_t columnCount) {
  ResultGroup* group = pointsTarget(groupName, pointWidth, columns, columnCount);
  if (!group)
    return VEC_NO_GROUP;
  group->appendPoints(points, pointCount, pointWidth, columns, columnCount);
  return VEC_OK;
}

// The block is taken over in either case: when VEC_NO_GROUP comes back, it has been freed with the
// parameter.
int vec_AdoptPoints(const YString& groupName, std::unique_ptr<double[]> points, std::size_t pointCount,
                    std::size_t pointWidth, const PointColumn* columns, std::size_t columnCount) {
  ResultGroup* group = pointsTarget(groupName, pointWidth, columns, columnCount);
  if (!group)
    return VEC_NO_GROUP;
  group->adoptPoints(std::move(points), pointCount, pointWidth, columns, columnCount);
  return VEC_OK;
}

// Lets a writer check and lay out its columns once and then send many blocks through the laid-out
// functions. Null when the group is unknown or a column does not fit.
std::shared_ptr<const PointLayout> vec_LayOutPoints(const YString& groupName, const PointColumn* columns,
                                                    std::size_t columnCount, std::size_t pointWidth) {
  ResultGroup* group = pointsTarget(groupName, pointWidth, columns, columnCount);
  return group ? group->layOutPoints(columns, columnCount, pointWidth) : nullptr;
}

namespace {

// The group when it has every vector the layout was made for.
ResultGroup* laidOutTarget(const YString& groupName, const PointLayout& layout) {
  ResultGroup* group = vec_FindGroup(groupName);
  // Compares counts only, which keeps the check short for each block: a layout made for 3 vectors
  // suits a group that now has 5, but not one that has 2.
  return group && layout.vectorCount() <= group->vectors.size() ? group : nullptr;
}

} // namespace

// `layout` must not be null: it is used before the group is looked up.
int vec_AppendLaidOutPoints(const YString& groupName, const std::shared_ptr<const PointLayout>& layout,
                            const double* points, std::size_t pointCount) {
  ResultGroup* group = laidOutTarget(groupName, *layout);
  if (!group)
    return VEC_NO_GROUP;
  if (pointCount > 0) {
    const std::size_t values = pointCount * layout->width();
    auto copy = std::make_unique_for_overwrite<double[]>(values);
    std::copy(points, points + values, copy.get());
    group->adoptPoints(std::move(copy), pointCount, layout);
  }
  return VEC_OK;
}

int vec_AdoptLaidOutPoints(const YString& groupName, const std::shared_ptr<const PointLayout>& layout,
                           std::unique_ptr<double[]> points, std::size_t pointCount) {
  ResultGroup* group = laidOutTarget(groupName, *layout);
  if (!group)
    return VEC_NO_GROUP;
  group->adoptPoints(std::move(points), pointCount, layout);
  return VEC_OK;
}

// Lends a writer a block that has been used before, so it need not allocate a new one. Null when
// there is none of at least `values` doubles; the contents of the block are not cleared.
std::unique_ptr<double[]> vec_TakeSpareBlock(const YString& groupName, std::size_t values) {
  ResultGroup* group = vec_FindGroup(groupName);
  if (!group || group->spareValues < values)
    return nullptr;
  // Set to zero so that the block, which is about to be moved out, is not offered again.
  group->spareValues = 0;
  return std::move(group->spareBlock);
}

int vec_EndSegment(const YString& groupName, int index) {
  ResultGroup* group = vec_FindGroup(groupName);
  if (!vectorOf(group, index))
    return VEC_NO_GROUP;
  const std::size_t values = group->valueCount(static_cast<std::size_t>(index));
  std::vector<std::size_t>& ends = group->segmentEnds[index];
  // Ends are kept as counts of values. Ending a segment twice at 200 values stores 200 once; after
  // 100 more values the next end is 300.
  if (ends.empty() || ends.back() != values)
    ends.push_back(values);
  return VEC_OK;
}

namespace {

int addItem(const YString& groupName, const NamedItem& item) {
  ResultGroup* group = vec_FindGroup(groupName);
  return group ? group->makeItem(item) : VEC_NO_GROUP;
}

} // namespace

int vec_MakeString(const YString& group, const YString& name, const YString& text) {
  return addItem(group, NamedItem{name.view(), text.view(), 0, ItemString});
}

// The expression is stored as text and not parsed here, so a malformed one shows up only when the
// alias is evaluated.
int vec_MakeAliasVector(const YString& group, const YString& name, const YString& expression,
                        std::int32_t physType) {
  return addItem(group, NamedItem{name.view(), expression.view(), physType, ItemAlias});
}

int vec_AddGroupDivision(const YString& groupName, const DivisionData& division) {
  ResultGroup* group = vec_FindGroup(groupName);
  if (!group)
    return VEC_NO_GROUP;
  const int reference = group->referenceVector();
  // The division is stored with the number of points taken so far, which places it among them. The
  // count is the reference vector's, or the first vector's when there is no reference, or 0 for a
  // group without vectors.
  const std::size_t points =
      reference >= 0 ? group->pointCount(static_cast<std::size_t>(reference))
                     : (group->vectors.empty() ? 0 : group->pointCount(0));
  group->divisions.push_back(StoredDivision{division, points});
  return VEC_OK;
}

int vec_AddPostProcess(const YString& groupName, const YString& text) {
  ResultGroup* group = vec_FindGroup(groupName);
  if (!group)
    return VEC_NO_GROUP;
  group->postProcesses.push_back(text);
  return VEC_OK;
}

int vec_InitialiseSimulationGroup(const YString& groupName, const YString& dataFile, bool fileGoesWithGroup,
                                  bool dataInMemory, YString* resultName) {
  ResultGroup* group = vec_FindGroup(groupName);
  if (!group)
    return VEC_NO_GROUP;
  // A group takes one data file in its life; a second call is refused before anything is changed.
  if (!group->dataFile.isEmpty())
    return VEC_FILE_ATTACHED;
  // Checked, not opened: a file already there keeps its results until the
  // new file replaces it, and a pipe is never opened twice.
  if (!ReplacingFile::canWrite(dataFile))
    return VEC_CANNOT_WRITE;
  group->dataFile = dataFile;
  group->fileGoesWithGroup = fileGoesWithGroup;
  group->dataInMemory = dataInMemory;
  if (resultName)
    *resultName = group->name;
  return VEC_OK;
}

int vec_DataSent(const YString& groupName, bool final) {
  ResultGroup* group = vec_FindGroup(groupName);
  if (!group)
    return VEC_NO_GROUP;
  // Data sent before the end (a paused run) rewrite the file with every
  // point so far, so that it is complete and readable while the run waits.
  if (final) {
    // No more blocks are expected after the final data, so the block kept for reuse is freed.
    group->finished = true;
    group->spareBlock.reset();
    group->spareValues = 0;
  }
  if (group->dataFile.isEmpty())
    return VEC_OK;
  // The streamed rows are tried first, and only at the end. When the group was not streamed whole,
  // the call gives false and the file is written from the group below.
  if (final && vec_CompleteRowStream(*group))
    return VEC_OK;
  return vec_WriteRawFile(*group, group->dataFile) ? VEC_OK : VEC_WRITE_FAILED;
}

namespace {

// Aliases may refer to aliases; a chain longer than this is taken for a loop.
constexpr int kMaxAliasDepth = 32;

// The terms of alias `name`; false when the name is no alias that can be
// evaluated at this depth.
bool aliasTerms(const ResultGroup& group, const YString& name, int depth, std::vector<AliasTerm>& terms) {
  // Depths 0 to 31 are accepted. A chain of 32 aliases that ends in a vector works, because the
  // vector is found at depth 32 without coming here; an alias that refers to itself fails once it
  // gets there.
  const std::optional<NamedItem> item = group.findItem(name);
  return item && item->kind == ItemAlias && depth < kMaxAliasDepth &&
         vec_ParseAliasExpression(item->text, terms);
}

// Follows aliases down to the stored vectors and appends their indexes. A vector used by two terms
// is listed twice, which gather() copes with. On failure `indexes` may already hold those found
// before the bad term.
bool vectorsRead(const ResultGroup& group, const YString& name, std::vector<int>& indexes, int depth) {
  if (const int index = group.findVector(name); index >= 0) {
    indexes.push_back(index);
    return true;
  }
  std::vector<AliasTerm> terms;
  if (!aliasTerms(group, name, depth, terms))
    return false;
  for (const AliasTerm& t : terms)
    if (!vectorsRead(group, t.name, indexes, depth + 1))
      return false;
  return true;
}

bool evaluate(VectorValueCache& cache, const YString& name, std::vector<double>& values, bool* isComplex,
              int depth) {
  const ResultGroup& group = cache.group();
  if (const int index = group.findVector(name); index >= 0) {
    const std::vector<double>* stored = cache.values(index);
    if (!stored)
      return false;
    // Copied, not taken from the cache, because another term may need the same vector.
    values = *stored;
    *isComplex = group.vectors[static_cast<std::size_t>(index)].isComplex;
    return true;
  }
  std::vector<AliasTerm> terms;
  if (!aliasTerms(group, name, depth, terms))
    return false;
  // The sum starts empty and grows to the longest term: terms of 3 and 5 values give 5, the
  // missing ones counting as zero.
  values.clear();
  *isComplex = false;
  std::vector<double> term;
  for (const AliasTerm& t : terms) {
    bool termComplex = false;
    if (!evaluate(cache, t.name, term, &termComplex, depth + 1))
      return false;
    if (values.size() < term.size())
      values.resize(term.size(), 0.0);
    *isComplex = *isComplex || termComplex;
    for (std::size_t i = 0; i < term.size(); ++i)
      values[i] += t.negated ? -term[i] : term[i];
  }
  return true;
}

} // namespace

bool vec_VectorsRead(const ResultGroup& group, const YString& name, std::vector<int>& indexes) {
  return vectorsRead(group, name, indexes, 0);
}

bool vec_EvaluateVector(VectorValueCache& cache, const YString& name, std::vector<double>& values,
                        bool* isComplex) {
  return evaluate(cache, name, values, isComplex, 0);
}

bool vec_EvaluateVector(const ResultGroup& group, const YString& name, std::vector<double>& values,
                        bool* isComplex) {
  // A stored vector needs no cache, so its values are moved straight to the caller.
  if (const int index = group.findVector(name); index >= 0) {
    std::optional<std::vector<double>> stored = group.vectorValues(index);
    if (!stored)
      return false;
    values = std::move(*stored);
    *isComplex = group.vectors[static_cast<std::size_t>(index)].isComplex;
    return true;
  }
  // The terms of an alias are gathered together first.
  std::vector<int> indexes;
  // Finds unknown names and loops before any values are read.
  if (!vec_VectorsRead(group, name, indexes))
    return false;
  VectorValueCache cache(group);
  // The result of the gathering is not checked here: if it failed, evaluate() asks for the vectors
  // one by one and returns false when one cannot be read.
  cache.gather(indexes);
  return evaluate(cache, name, values, isComplex, 0);
}

YString vec_ComposeDivisionString(const YString& name, double value, std::int32_t) {
  return YString(name.str() + "=" + sp_ConvertRealToJSEng(value, 6, false).str());
}
