// Opening data files as groups and appending groups by vector name.
#include "platform/results/GroupAppend.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/results/DataFileReader.h"
#include "platform/results/PlotNames.h"
#include "platform/results/ResultStore.h"
#include "platform/results/ValueWalk.h"

namespace {

// The points to append to a target: a block of whole points laid out by the
// target's vectors, kept by the target as it is.
struct AppendBlock {
  std::unique_ptr<double[]> points;
  std::size_t pointCount = 0;
  std::size_t pointWidth = 0;
  std::vector<PointColumn> columns;
};

// Where a source vector's values go in the block: a target column, and the
// points of it filled so far.
struct ColumnFill {
  std::size_t column;
  std::size_t filled = 0;
};

// Checks that `from` can be appended to `to` and lays its points out for
// `to`, in one pass over the source's blocks (a block whose rows are on file
// is read back once): the block of points is the only copy made.
// VEC_NOT_MATCHING, or VEC_CANNOT_READ when the source's file cannot be read
// back, with the reason given to `handler`.
int prepareAppend(const ResultGroup& to, const ResultGroup& from, AppendBlock& block, MessageHandler& handler) {
  std::vector<int> sourceOf(to.vectors.size(), -1);
  for (std::size_t s = 0; s < from.vectors.size(); ++s) {
    const std::string_view name = from.vectorName(s);
    if (from.hasOwnXValues(static_cast<int>(s)))
      continue;
    if (const int t = to.findVector(name); t >= 0) {
      sourceOf[static_cast<std::size_t>(t)] = static_cast<int>(s);
    } else if (!to.findItem(name)) {
      handler.error("Vector '%s' of group '%s' is not in group '%s'", from.vectorNameText(s), from.name.c_str(),
                    to.name.c_str());
      return VEC_NOT_MATCHING;
    }
  }
  // Vectors with x values of their own are not among the points a data file
  // gives back: they get none.
  const auto appended = [&to](std::size_t t) { return !to.hasOwnXValues(static_cast<int>(t)); };
  for (std::size_t t = 0; t < to.vectors.size(); ++t)
    if (sourceOf[t] < 0 && appended(t)) {
      handler.error("Vector '%s' of group '%s' is not in group '%s'", to.vectorNameText(t), to.name.c_str(),
                    from.name.c_str());
      return VEC_NOT_MATCHING;
    }
  block = AppendBlock();
  // Per source vector: the column it fills, its slot in the walk.
  std::vector<std::size_t> fillOf(from.vectors.size(), kNoSlot);
  std::vector<ColumnFill> fills;
  std::vector<std::size_t> sourceOfFill;
  for (std::size_t t = 0; t < to.vectors.size(); ++t) {
    if (!appended(t))
      continue;
    const auto width = static_cast<std::uint32_t>(to.vectors[t].isComplex ? 2 : 1);
    const auto source = static_cast<std::size_t>(sourceOf[t]);
    const std::size_t points = from.pointCount(source);
    if (block.columns.empty()) {
      block.pointCount = points;
    } else if (points != block.pointCount) {
      handler.error("The vectors of group '%s' differ in length", from.name.c_str());
      return VEC_NOT_MATCHING;
    }
    fillOf[source] = fills.size();
    fills.push_back({block.columns.size()});
    sourceOfFill.push_back(source);
    block.columns.push_back({static_cast<int>(t), static_cast<std::uint32_t>(block.pointWidth), width});
    block.pointWidth += width;
  }
  if (block.pointCount == 0)
    return VEC_OK;
  block.points = std::make_unique_for_overwrite<double[]>(block.pointCount * block.pointWidth);
  // Puts the next point's value of the fill's source vector (`value`, and
  // the imaginary part after it for a complex one) in the block; false when
  // a real column would lose an imaginary part. A source's values past the
  // block's points are left out.
  const auto put = [&](std::size_t f, const double* value) {
    ColumnFill& fill = fills[f];
    if (fill.filled == block.pointCount)
      return true;
    const std::size_t source = sourceOfFill[f];
    const PointColumn& column = block.columns[fill.column];
    double* at = block.points.get() + fill.filled++ * block.pointWidth + column.offset;
    const bool complex = from.vectors[source].isComplex;
    at[0] = value[0];
    if (column.width == 2) {
      at[1] = complex ? value[1] : 0.0;
    } else if (complex && value[1] != 0.0) {
      handler.error("Vector '%s' of group '%s' is complex, '%s' of group '%s' is real", from.vectorNameText(source),
                    from.name.c_str(), to.vectorNameText(static_cast<std::size_t>(column.vectorIndex)),
                    to.name.c_str());
      return false;
    }
    return true;
  };
  const auto loose = [&](std::size_t f, const double* values, std::size_t count) {
    const std::size_t step = from.vectors[sourceOfFill[f]].isComplex ? 2 : 1;
    for (std::size_t p = 0; p + step <= count; p += step)
      if (!put(f, values + p))
        return false;
    return true;
  };
  // Point by point, so that the source's rows and the block's are each read
  // and written in order.
  const auto points = [&](const double* values, std::size_t count, std::size_t width,
                          std::span<const WantedColumn> wanted) {
    for (std::size_t p = 0; p < count; ++p, values += width)
      for (const WantedColumn& w : wanted)
        if (!put(w.slot, values + w.offset))
          return false;
    return true;
  };
  switch (walkVectorValues(from, fillOf, loose, points)) {
  case ValueWalkEnd::Stopped:
    return VEC_NOT_MATCHING;
  case ValueWalkEnd::Unreadable:
    handler.error("The values of group '%s' cannot be read back from its data file", from.name.c_str());
    return VEC_CANNOT_READ;
  case ValueWalkEnd::Done:
    break;
  }
  // Every point of every column has its value: the blocks hold each
  // vector's count of values.
  for (const ColumnFill& fill : fills)
    if (fill.filled != block.pointCount) {
      handler.error("The vectors of group '%s' differ in length", from.name.c_str());
      return VEC_NOT_MATCHING;
    }
  return VEC_OK;
}

void appendBlock(ResultGroup& to, AppendBlock& block) {
  if (block.pointCount > 0)
    to.adoptPoints(std::move(block.points), block.pointCount, block.pointWidth, block.columns.data(),
                   block.columns.size());
}

// A complete group's data file is written again with the appended points.
int rewriteDataFile(const ResultGroup& group) {
  return group.finished && !group.dataFile.isEmpty() ? vec_DataSent(group.name, true) : VEC_OK;
}

} // namespace

bool vec_OpenGroup(const YString& dataFile, YString* groupName, MessageHandler& handler) {
  *groupName = YString();
  DataFileContents contents;
  std::string error;
  if (!vec_ReadDataFile(dataFile, contents, error)) {
    handler.error("%s", error.c_str());
    return false;
  }
  AnalysisInfo info;
  info.analysisName = vec_AnalysisOfPlotName(contents.plotName.view());
  info.isComplex = contents.isComplex;
  if (contents.stepped)
    info.multiStepKind = "Stepped";
  YString name;
  vec_MakeGroup(contents.title, info.analysisName, &name, 0, info, false);
  ResultGroup* group = vec_FindGroup(name);
  std::size_t chars = 0;
  for (const DataFileVariable& variable : contents.variables)
    chars += variable.name.length();
  group->reserveVectors(contents.variables.size(), chars);
  // With more than one point the first variable holds the x values of the
  // others, as the writer puts a group's reference first.
  const bool firstIsReference = contents.pointCount > 1;
  for (std::size_t i = 0; i < contents.variables.size(); ++i) {
    const DataFileVariable& variable = contents.variables[i];
    const int reference = !firstIsReference ? -1 : i == 0 ? kVecOwnReference : 0;
    int index = -1;
    if (group->makeVector(variable.name.view(), variable.physType, contents.isComplex, reference, false, &index) !=
        VEC_OK) {
      handler.error("Data file '%s' names the vector '%s' twice", dataFile.c_str(), variable.name.c_str());
      vec_DestroyGroup(name, false);
      return false;
    }
  }
  const std::uint32_t width = contents.isComplex ? 2 : 1;
  std::vector<PointColumn> columns;
  for (std::size_t i = 0; i < contents.variables.size(); ++i)
    columns.push_back({static_cast<int>(i), static_cast<std::uint32_t>(i * width), width});
  group->appendPoints(contents.values.data(), contents.pointCount, contents.pointWidth(), columns.data(),
                      columns.size());
  group->finished = true;
  *groupName = name;
  return true;
}

int vec_AppendGroup(const YString& target, const YString& source, MessageHandler& handler) {
  ResultGroup* to = vec_FindGroup(target);
  const ResultGroup* from = vec_FindGroup(source);
  if (!to || !from) {
    handler.error("No group '%s'", (to ? source : target).c_str());
    return VEC_NO_GROUP;
  }
  AppendBlock block;
  if (const int rc = prepareAppend(*to, *from, block, handler); rc != VEC_OK)
    return rc;
  appendBlock(*to, block);
  return rewriteDataFile(*to);
}

int vec_LinkDatafile(const YString& groupName, const YString& dataFile) {
  ResultGroup* group = vec_FindGroup(groupName);
  if (!group)
    return VEC_NO_GROUP;
  if (dataFile.isEmpty())
    return VEC_CANNOT_READ;
  if (std::find(group->linkedDataFiles.begin(), group->linkedDataFiles.end(), dataFile) ==
      group->linkedDataFiles.end())
    group->linkedDataFiles.push_back(dataFile);
  return VEC_OK;
}

int vec_AppendLinkedDatafiles(const YString& groupName, MessageHandler& handler) {
  ResultGroup* group = vec_FindGroup(groupName);
  if (!group)
    return VEC_NO_GROUP;
  std::vector<AppendBlock> blocks(group->linkedDataFiles.size());
  int rc = VEC_OK;
  for (std::size_t k = 0; k < blocks.size() && rc == VEC_OK; ++k) {
    YString opened;
    if (!vec_OpenGroup(group->linkedDataFiles[k], &opened, handler))
      return VEC_CANNOT_READ;
    rc = prepareAppend(*group, *vec_FindGroup(opened), blocks[k], handler);
    vec_DestroyGroup(opened, false);
  }
  if (rc != VEC_OK)
    return rc;
  group->linkedDataFiles.clear();
  for (AppendBlock& block : blocks)
    appendBlock(*group, block);
  return rewriteDataFile(*group);
}
