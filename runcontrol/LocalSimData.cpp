// The local result sink over the in-process result store.
#include "runcontrol/LocalSimData.h"

#include <algorithm>
#include <cstring>

#include "platform/support/MessageHandler.h"
#include "platform/support/TempData.h"
#include "platform/results/GroupAppend.h"
#include "platform/results/ResultStore.h"
#include "runcontrol/VectorBufferSizes.h"

namespace {


// Takes a simulation's results and puts them into the result store of the same process, under one
// current group known by name. A group is made or chosen first, then its vectors are made once,
// and after that blocks or points are added. Callers number vectors by their place in the
// definitions; the sink translates these numbers into the store's indexes. The group may be
// deleted meanwhile: a shared flag records it, and calls that use vector indexes look at the flag
// first and forget their mapping.
std::string_view textOf(const char* chars) { return chars ? std::string_view(chars) : std::string_view(); }

// These two kinds are kept as named items of the group and have no data, so makeVector refuses
// them and the alias calls accept nothing else.
bool isItemKind(const VectorDefinition& definition) {
  return definition.kind == VectorDefinition::StringValue || definition.kind == VectorDefinition::Alias;
}

// The group's item of an alias vector or a string value.
NamedItem itemOf(const VectorDefinition& definition) {
  return definition.kind == VectorDefinition::StringValue
             ? NamedItem{textOf(definition.name), textOf(definition.text), 0, ItemString}
             : NamedItem{textOf(definition.name), textOf(definition.text), definition.physType, ItemAlias};
}

} // namespace

// Gives -1 for a number that has no vector. With vectors_ holding {0, 2, -1}, number 1 gives 2,
// while 2 and 3 both give -1.
int LocalSimData::storeIndex(int vectorIndex) const {
  if (vectorIndex < 0)
    return -1;
  const auto index = static_cast<std::size_t>(vectorIndex);
  // In this mode vectors_ is empty and the count alone sets the bound.
  if (sameIndexes_)
    return index < sameCount_ ? vectorIndex : -1;
  return index < vectors_.size() ? vectors_[index] : -1;
}

// Resetting vectorsMade_ lets makeVector run again. The group's name stays, and the bound column
// pointer may stay too, because boundLayout tests the layout first.
void LocalSimData::forgetVectors() {
  boundLayout_.reset();
  vectors_.clear();
  sameIndexes_ = false;
  sameCount_ = 0;
  vectorsMade_ = false;
  groupDeleted_.reset();
}

// The notifier only sets the flag; the mapping is cleared here, at the sink's next call. Later
// data calls then find no index and return SIMDATA_BAD_INDEX.
void LocalSimData::dropVectorsOfDeletedGroup() {
  if (groupDeleted_ && groupDeleted_->load())
    forgetVectors();
}

int LocalSimData::endSegment(int vectorIndex) {
  dropVectorsOfDeletedGroup();
  const int index = storeIndex(vectorIndex);
  if (index < 0)
    return SIMDATA_BAD_INDEX;
  vec_EndSegment(groupName_, index);
  return SIMDATA_OK;
}

int LocalSimData::addGroupDivision(const DivisionData& division) {
  vec_AddGroupDivision(groupName_, division);
  return SIMDATA_OK;
}

// The old mapping is dropped before the new group exists, and the waiting data files are linked
// last, since that needs the new group's name.
int LocalSimData::makeGroup(const YString& title, const YString& analysisName, std::uint32_t runNumber,
                            YString* groupName, const AnalysisInfo& info) {
  forgetVectors();
  vec_MakeGroup(title, analysisName, &groupName_, runNumber, info);
  if (groupName)
    *groupName = groupName_;
  linkPendingDataFiles();
  return SIMDATA_OK;
}

int LocalSimData::setCurrentGroup(const YString& name) {
  forgetVectors();
  groupName_ = name;
  vec_SetCurrentGroup(name);
  linkPendingDataFiles();
  return SIMDATA_OK;
}

// Call it only once groupName_ is set. The list is emptied so that the files are not linked again
// to a later group.
void LocalSimData::linkPendingDataFiles() {
  for (const YString& file : pendingDataFiles_)
    vec_LinkDatafile(groupName_, file);
  pendingDataFiles_.clear();
}

int LocalSimData::initialiseSimulationGroup(const YString& dataFile, int deleteMode, YString* resultName,
                                            bool dataInMemory) {
  // Mode 0 ties the data file to the group in every case, mode 1 only when temporary data goes
  // away; with other modes the file outlasts the group.
  const bool goesWithGroup =
      deleteMode == 0 || (deleteMode == 1 && sp_TempDataGoesAway());
  if (groupName_.isEmpty())
    return SIMDATA_NO_GROUP;
  switch (vec_InitialiseSimulationGroup(groupName_, dataFile, goesWithGroup, dataInMemory, resultName)) {
  case VEC_OK:
    return SIMDATA_OK;
  case VEC_NO_GROUP:
    return SIMDATA_GROUP_MISSING;
  case VEC_WRITE_FAILED:
    return SIMDATA_WRITE_FAILED;
  case VEC_CANNOT_WRITE:
    return SIMDATA_CANNOT_WRITE;
  case VEC_FILE_ATTACHED:
    return SIMDATA_FILE_ATTACHED;
  default:
    return SIMDATA_OTHER;
  }
}

// Makes all data vectors of the group in one call; a second call is refused until the mapping is
// forgotten. A vector that fails does not stop the others: its status tells why, and the result is
// SIMDATA_SOME_FAILED.
int LocalSimData::makeVector(const VectorDefinition* definitions, int count, int* statuses) {
  if (groupName_.isEmpty())
    return SIMDATA_NO_GROUP;
  dropVectorsOfDeletedGroup();
  if (vectorsMade_)
    return SIMDATA_VECTORS_MADE;
  // Checked before anything is changed, so a refused call can be repeated with proper definitions.
  for (int i = 0; i < count; ++i)
    if (definitions[i].kind == VectorDefinition::StringValue || definitions[i].kind == VectorDefinition::Alias)
      return SIMDATA_WRONG_KIND;
  vectorsMade_ = true;
  vectors_.assign(static_cast<std::size_t>(count), -1);
  // The notifier holds a share of the flag, so the flag stays valid if the group is deleted after
  // this sink is gone or has moved to another group.
  auto deleted = std::make_shared<std::atomic<bool>>(false);
  if (vec_InstallDeleteNotifier(groupName_, [deleted] { deleted->store(true); }) == VEC_OK)
    groupDeleted_ = std::move(deleted);
  ResultGroup* group = vec_FindGroup(groupName_);
  if (!group)
    return count > 0 ? SIMDATA_GROUP_MISSING : SIMDATA_OK;
  // The total length of the names lets the group reserve its space once instead of growing with
  // each vector.
  std::size_t chars = 0;
  for (int i = 0; i < count; ++i)
    chars += definitions[i].name ? std::strlen(definitions[i].name) : 0;
  group->reserveVectors(static_cast<std::size_t>(count), chars);
  const auto nameOf = [](const VectorDefinition& def) {
    return def.name ? std::string_view(def.name) : std::string_view();
  };
  NameHashesAhead hashes(
      static_cast<std::size_t>(count), [&](std::size_t k) { return nameOf(definitions[k]); },
      [group](unsigned hash) { group->prefetchName(hash); });
  int result = SIMDATA_OK;
  for (int i = 0; i < count; ++i) {
    // Taken before the skip below, so that the hashes are taken one after another for every
    // definition.
    const unsigned hash = hashes.take(static_cast<std::size_t>(i));
    const VectorDefinition& def = definitions[i];
    // A reference with x values of its own is made with the vector that refers to it.
    if (def.ownReferenceData && def.referenceIndex < 0)
      continue;
    // An index out of range counts as no reference, and one equal to i is treated apart below.
    const bool hasReference = def.referenceIndex >= 0 && def.referenceIndex < count && def.referenceIndex != i;
    const VectorDefinition* own =
        hasReference && definitions[def.referenceIndex].ownReferenceData ? &definitions[def.referenceIndex] : nullptr;
    // Three cases: x values of its own are made after the vector, so -1 for now; another
    // definition gives that one's store index, which is still -1 unless it was made earlier in
    // this loop; a vector naming itself is its own reference. With definition 0 referring to 0 and
    // definition 1 to 0, the first gets kVecOwnReference and the second vectors_[0].
    const int reference = own            ? -1
                          : hasReference ? vectors_[static_cast<std::size_t>(def.referenceIndex)]
                                         : (def.referenceIndex == i ? kVecOwnReference : -1);
    // Comparing the size afterwards tells a new vector from one that was appended to.
    const std::size_t before = group->vectors.size();
    int index = -1;
    const int rc = group->makeVector(nameOf(def), hash, def.physType, def.kind == VectorDefinition::ComplexData,
                                     reference, def.append, &index);
    if (rc == VEC_OK) {
      vectors_[static_cast<std::size_t>(i)] = index;
      statuses[i] = SIMDATA_OK;
      if (own) {
        // A vector appended to keeps its own x values; one made anew gets them.
        int xs = group->vectors.size() > before
                     ? group->makeOwnReference(index, own->name ? std::string_view(own->name) : std::string_view(),
                                               own->physType, own->kind == VectorDefinition::ComplexData)
                     : group->vectors[static_cast<std::size_t>(index)].referenceIndex;
        // Only x values that belong to this vector may be written through the reference's number;
        // a shared reference leaves it at -1.
        if (xs >= 0 && !group->vectors[static_cast<std::size_t>(xs)].ownReference)
          xs = -1;
        // This fills in the entry of the reference definition that the loop skipped.
        vectors_[static_cast<std::size_t>(def.referenceIndex)] = xs;
      }
      continue;
    }
    statuses[i] = rc == VEC_EXISTS ? SIMDATA_EXISTS : rc == VEC_BAD_NAME ? SIMDATA_BAD_NAME : SIMDATA_OTHER;
    result = SIMDATA_SOME_FAILED;
  }
  // When each store index equals its position the table is not needed: {0, 1, 2} becomes just a
  // count of 3. One failed vector, or a group that already held others, keeps the table.
  sameIndexes_ = true;
  for (std::size_t i = 0; i < vectors_.size(); ++i)
    sameIndexes_ = sameIndexes_ && vectors_[i] == static_cast<int>(i);
  if (sameIndexes_) {
    sameCount_ = vectors_.size();
    // Assigning a new vector gives the memory back, which clear() would not do.
    vectors_ = std::vector<int>();
  }
  return result;
}

// The spare index is moved into the group; without a group it is simply dropped.
void LocalSimData::reserveVectors(std::size_t dataVectors, std::size_t aliasVectors, NameIndex spareIndex) {
  if (ResultGroup* group = groupName_.isEmpty() ? nullptr : vec_FindGroup(groupName_))
    group->reserveNames(dataVectors + aliasVectors, std::move(spareIndex));
}

int LocalSimData::makeAliasVector(const VectorDefinition& definition) {
  if (groupName_.isEmpty())
    return SIMDATA_NO_GROUP;
  if (!isItemKind(definition))
    return SIMDATA_WRONG_KIND;
  ResultGroup* group = vec_FindGroup(groupName_);
  // A missing group is turned into a store code, so that one switch covers both cases.
  switch (group ? group->makeItem(itemOf(definition)) : VEC_NO_GROUP) {
  case VEC_OK:
    return SIMDATA_OK;
  case VEC_EXISTS:
    return SIMDATA_EXISTS;
  case VEC_NO_GROUP:
    return SIMDATA_GROUP_MISSING;
  default:
    return SIMDATA_OTHER;
  }
}

// The bulk form of makeAliasVector: it reports no results, and definitions of other kinds are
// passed over.
void LocalSimData::makeAliasVectors(const VectorDefinition* definitions, std::size_t count) {
  ResultGroup* group = groupName_.isEmpty() ? nullptr : vec_FindGroup(groupName_);
  if (!group)
    return;
  // A large run declares millions: the group is found once, and each
  // name's slot in its index is loaded a few names ahead.
  NameHashesAhead hashes(
      count, [&](std::size_t k) { return textOf(definitions[k].name); },
      [group](unsigned hash) { group->prefetchName(hash); });
  for (std::size_t i = 0; i < count; ++i) {
    // Taken even for a definition that is then passed over, to keep in step with i.
    const unsigned hash = hashes.take(i);
    if (isItemKind(definitions[i]))
      group->makeItem(itemOf(definitions[i]), hash);
  }
}

int LocalSimData::addBlock(int vectorIndex, const double* values, std::size_t count) {
  dropVectorsOfDeletedGroup();
  const int index = storeIndex(vectorIndex);
  if (index < 0)
    return SIMDATA_BAD_INDEX;
  return vec_AppendValues(groupName_, index, values, count) == VEC_OK ? SIMDATA_OK : SIMDATA_WRITE_FAILED;
}

// Turns the callers' vector numbers into store indexes, or gives null if even one column has no
// vector. When the numbers agree, the caller's own array is returned without a copy. Otherwise the
// result points into storeColumns_ and holds only until the next call.
const PointColumn* LocalSimData::mapColumns(const PointColumn* columns, std::size_t columnCount) {
  if (sameIndexes_) {
    for (std::size_t k = 0; k < columnCount; ++k)
      if (storeIndex(columns[k].vectorIndex) < 0)
        return nullptr;
    return columns;
  }
  storeColumns_.assign(columns, columns + columnCount);
  for (PointColumn& column : storeColumns_)
    if ((column.vectorIndex = storeIndex(column.vectorIndex)) < 0)
      return nullptr;
  return storeColumns_.data();
}

// Columns are recognised by their address, their count and the point width, not by their contents.
// A caller must therefore leave a bound array unchanged until it is unbound.
const std::shared_ptr<const PointLayout>* LocalSimData::boundLayout(const PointColumn* columns,
                                                                    std::size_t columnCount,
                                                                    std::size_t pointWidth) const {
  return boundLayout_ && columns == boundColumns_ && columnCount == boundCount_ && pointWidth == boundWidth_
             ? &boundLayout_
             : nullptr;
}

int LocalSimData::addPoints(const double* points, std::size_t pointCount, std::size_t pointWidth,
                            const PointColumn* columns, std::size_t columnCount) {
  dropVectorsOfDeletedGroup();
  // Bound columns were translated when they were bound, so this path skips the mapping for each
  // block.
  if (const auto* layout = boundLayout(columns, columnCount, pointWidth))
    return vec_AppendLaidOutPoints(groupName_, *layout, points, pointCount) == VEC_OK ? SIMDATA_OK
                                                                                        : SIMDATA_WRITE_FAILED;
  const PointColumn* mapped = mapColumns(columns, columnCount);
  if (!mapped)
    return SIMDATA_BAD_INDEX;
  return vec_AppendPoints(groupName_, points, pointCount, pointWidth, mapped, columnCount) == VEC_OK
             ? SIMDATA_OK
             : SIMDATA_WRITE_FAILED;
}

// Like addPoints, but the block's ownership passes in. When a column has no vector the block is
// freed on return, so the caller cannot use it again in either case.
int LocalSimData::adoptPoints(std::unique_ptr<double[]> points, std::size_t pointCount, std::size_t pointWidth,
                              const PointColumn* columns, std::size_t columnCount) {
  dropVectorsOfDeletedGroup();
  if (const auto* layout = boundLayout(columns, columnCount, pointWidth))
    return vec_AdoptLaidOutPoints(groupName_, *layout, std::move(points), pointCount) == VEC_OK
               ? SIMDATA_OK
               : SIMDATA_WRITE_FAILED;
  const PointColumn* mapped = mapColumns(columns, columnCount);
  if (!mapped)
    return SIMDATA_BAD_INDEX;
  return vec_AdoptPoints(groupName_, std::move(points), pointCount, pointWidth, mapped, columnCount) == VEC_OK
             ? SIMDATA_OK
             : SIMDATA_WRITE_FAILED;
}

// Prepares the layout once for columns that many blocks will share. The caller's pointer is
// remembered, not the translated one, because later calls pass the caller's.
void LocalSimData::bindPointColumns(const PointColumn* columns, std::size_t columnCount, std::size_t pointWidth) {
  dropVectorsOfDeletedGroup();
  boundColumns_ = columns;
  boundCount_ = columnCount;
  boundWidth_ = pointWidth;
  // Columns that name no vector are left to each block's own checks.
  const PointColumn* mapped = mapColumns(columns, columnCount);
  boundLayout_ = mapped ? vec_LayOutPoints(groupName_, mapped, columnCount, pointWidth) : nullptr;
}

void LocalSimData::unbindPointColumns(const PointColumn* columns) {
  // A late unbind of older columns must not undo a newer binding.
  if (columns != boundColumns_)
    return;
  boundColumns_ = nullptr;
  boundLayout_.reset();
}

std::unique_ptr<double[]> LocalSimData::reuseBlock(std::size_t values) {
  return vec_TakeSpareBlock(groupName_, values);
}

int LocalSimData::getBufferSizes(std::int64_t sizes[2]) {
  sizes[0] = largestVectorBufferBytes();
  sizes[1] = totalVectorBufferBytes();
  return SIMDATA_OK;
}

int LocalSimData::defineExpressionVector(const YString&, const NameValuePair*, int, bool, const YString&, bool) {
  return SIMDATA_OK;
}

int LocalSimData::addPostProcess(const YString& text) {
  vec_AddPostProcess(groupName_, text);
  return SIMDATA_OK;
}

// Only a failed write is reported; other store codes count as success.
int LocalSimData::dataSent(bool final) {
  if (groupName_.isEmpty())
    return SIMDATA_NO_GROUP;
  return vec_DataSent(groupName_, final) == VEC_WRITE_FAILED ? SIMDATA_WRITE_FAILED : SIMDATA_OK;
}

// Opens the file as a group of its own, appends that to the current one and then destroys it,
// whether or not the append worked. If the opening fails, the preset code stands.
int LocalSimData::appendGroup(const YString& dataFile) {
  if (groupName_.isEmpty())
    return SIMDATA_NO_GROUP;
  // The reasons go nowhere: the caller reports the code.
  NullMessageHandler quiet;
  YString opened;
  int result = SIMDATA_CANNOT_OPEN_GROUP;
  if (vec_OpenGroup(dataFile, &opened, quiet))
    result = vec_AppendGroup(groupName_, opened, quiet) == VEC_OK ? SIMDATA_OK : SIMDATA_APPEND_FAILED;
  if (!opened.isEmpty())
    vec_DestroyGroup(opened, false);
  return result;
}

// Without a group yet the file is put in the waiting list and reported as accepted; makeGroup or
// setCurrentGroup links it later.
int LocalSimData::linkDataFile(const YString& dataFile) {
  if (groupName_.isEmpty()) {
    pendingDataFiles_.push_back(dataFile);
    return SIMDATA_OK;
  }
  return vec_LinkDatafile(groupName_, dataFile) == VEC_OK ? SIMDATA_OK : SIMDATA_LINK_FAILED;
}

int LocalSimData::appendLinkedDataFiles() {
  if (groupName_.isEmpty())
    return SIMDATA_NO_GROUP;
  NullMessageHandler quiet;
  return vec_AppendLinkedDatafiles(groupName_, quiet) == VEC_OK ? SIMDATA_OK : SIMDATA_LINK_FAILED;
}
