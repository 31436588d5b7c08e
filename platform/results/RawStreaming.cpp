// Writing a group's data file as its blocks of points arrive.
#include "platform/results/RawStreaming.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/results/RawHeader.h"
#include "platform/results/RawOwnXPlots.h"
#include "platform/results/RawRowStream.h"
#include "platform/results/ResultStore.h"

namespace {

// The room for the header is fitted once per this many values of points
// taken (256 KB, a run writer's block): a new guess copies no rows, so it may
// come as soon as the points tell more.
constexpr std::size_t kRefitValues = std::size_t(1) << 15;
// The plots after the rows go to the file in pieces of about this size.
constexpr std::size_t kPlotPieceBytes = std::size_t(1) << 20;

std::size_t pointsOf(const ResultGroup& group, int reference) {
  if (reference >= 0)
    return group.pointCount(static_cast<std::size_t>(reference));
  std::size_t points = 0;
  for (const ValueChunk& chunk : group.chunks())
    if (chunk.layout)
      points += chunk.count;
  return points;
}

// The points the group's file will hold, as far as its first `points`
// points tell: at least those, and for a sweep of a linear x range the
// points up to its stop, extrapolated from the x value of the last of them,
// which is in the newest block.
std::size_t expectedPoints(const ResultGroup& group, int reference, std::size_t points) {
  const AnalysisInfo& info = group.info;
  if (reference < 0 || points < 2 || info.logScale || !(info.xStop > info.xStart) ||
      group.vectors[static_cast<std::size_t>(reference)].isComplex)
    return points;
  const ValueChunk& chunk = group.chunks().back();
  const PointLayout& layout = *chunk.layout;
  const PointColumn x = layout.column(static_cast<std::size_t>(layout.columnOf(static_cast<std::size_t>(reference))));
  const std::size_t inChunk = points - (pointsOf(group, reference) - chunk.count);
  const double last = chunk.values[(inChunk - 1) * layout.width() + x.offset];
  const double done = (last - info.xStart) / (info.xStop - info.xStart);
  return done > 0.0 && done < 1.0 ? static_cast<std::size_t>(static_cast<double>(points) / done + 0.5) : points;
}

std::uint64_t digitsOf(std::size_t count) {
  std::uint64_t digits = 1;
  for (; count >= 10; count /= 10)
    ++digits;
  return digits;
}

std::uint64_t rowBytes(const GroupRowStream& stream) { return stream.fileLayout->width() * sizeof(double); }

// Whether the group's chunks [first, end) are all values of vectors with x
// values of their own: those go in plots of their own after the rows, and
// stay with the group until the file is complete.
bool ownXValuesOnly(const ResultGroup& group, std::size_t first, std::size_t end) {
  for (std::size_t k = first; k < end; ++k) {
    const ValueChunk& chunk = group.chunks()[k];
    if (chunk.layout || !group.hasOwnXValues(chunk.vectorIndex))
      return false;
  }
  return true;
}

// Whether the blocks of this layout hold the file's data variables in row
// order, so that the rows are the blocks' points with the aliases after them.
bool laysOutRow(const PointLayout& layout, const GroupRowStream& stream, std::size_t dataCount) {
  const std::size_t step = stream.complex ? 2 : 1;
  if (layout.width() != dataCount * step)
    return false;
  for (std::size_t c = 0; c < dataCount; ++c) {
    const RawFileVariable& v = stream.variables[c];
    const int column = layout.columnOf(static_cast<std::size_t>(v.index));
    if (column < 0 || layout.column(static_cast<std::size_t>(column)).offset != c * step ||
        (v.isComplex ? 2u : 1u) != step)
      return false;
  }
  return true;
}

// The stream of a group whose first block has just come, or null when the
// group is not to be streamed.
std::shared_ptr<GroupRowStream> openStream(const ResultGroup& group) {
  // The group's first block of points has just come, after values of
  // vectors with x values of their own at most.
  if (!ownXValuesOnly(group, 0, group.chunks().size() - 1))
    return nullptr;
  auto stream = std::make_shared<GroupRowStream>();
  const int reference = group.referenceVector();
  stream->reference = reference;
  stream->variables = collectVariables(group, reference);
  const std::size_t dataCount = stream->variables.size();
  if (!fromBlocks(group, stream->variables, stream->table, stream->aliasNodes))
    return nullptr;
  stream->vectorCount = group.vectors.size();
  stream->itemCount = group.items.size();
  for (const RawFileVariable& v : stream->variables)
    stream->complex = stream->complex || v.isComplex;
  const ValueChunk& chunk = group.chunks().back();
  if (!laysOutRow(*chunk.layout, *stream, dataCount))
    return nullptr;
  stream->sourceLayout = chunk.layout;
  stream->fileLayout =
      std::make_shared<const PointLayout>(*chunk.layout, stream->variables.size() * (stream->complex ? 2 : 1));
  char date[64];
  rawFileDate(date);
  const std::size_t expected = expectedPoints(group, reference, pointsOf(group, reference));
  stream->refitPoints = std::max<std::size_t>(1, kRefitValues / chunk.layout->width());
  stream->nextRefit = stream->refitPoints;
  stream->variableLineBytes = rawVariableLineBytes(group, stream->variables);
  const std::uint64_t headerSize =
      rawHeaderBytes(group, stream->variables.size(), stream->variableLineBytes, expected, stream->complex, date);
  stream->headerBytes = headerSize - digitsOf(expected);
  auto file = std::make_shared<RawRowStream>(group.dataFile, headerSize);
  if (!file->ok())
    return nullptr;
  stream->runs.push_back(StreamRows{std::move(file), 0, 0});
  return stream;
}

// The stream's file whose rows start at `room`; null when it has none.
std::shared_ptr<RawRowStream> fileWithRoom(const GroupRowStream& stream, std::uint64_t room) {
  for (const StreamRows& run : stream.runs)
    if (run.file->rowsStart() == room)
      return run.file;
  return nullptr;
}

// Makes the room for the header fit the count the points so far expect, at
// every `refitPoints` points (in the newest block): the rows after go to the
// stream's file with that room, or to a new one, each at its place behind
// the room; none is copied now. The pace is the points', not the blocks', so
// that a writer of small blocks makes no more files than one of large
// blocks. When no file takes them, the rows go on where they went.
void fitHeaderRoom(ResultGroup& group, GroupRowStream& stream) {
  const std::size_t points = pointsOf(group, stream.reference);
  if (points < stream.nextRefit)
    return;
  const std::size_t at = points / stream.refitPoints * stream.refitPoints;
  stream.nextRefit = at + stream.refitPoints;
  const std::uint64_t room = stream.headerBytes + digitsOf(expectedPoints(group, stream.reference, at));
  if (room == stream.runs.back().file->rowsStart())
    return;
  std::shared_ptr<RawRowStream> file = fileWithRoom(stream, room);
  if (!file)
    file = std::make_shared<RawRowStream>(group.dataFile, room);
  const std::size_t rows = stream.runs.back().end;
  if (!file->ok() || !file->continueAt(room + rows * rowBytes(stream)))
    return;
  if (stream.runs.back().first == rows)
    stream.runs.pop_back();
  if (stream.runs.empty() || stream.runs.back().file != file)
    stream.runs.push_back(StreamRows{std::move(file), rows, rows});
}

// Copies the rows in the stream's other files to their places in `file`,
// whose room fits the header, and has the group read them there; false
// when a copy failed.
bool gatherRows(ResultGroup& group, GroupRowStream& stream, const std::shared_ptr<RawRowStream>& file) {
  const std::uint64_t bytes = rowBytes(stream);
  const std::uint64_t room = file->rowsStart();
  for (const StreamRows& run : stream.runs)
    if (run.file != file && !file->copyFrom(*run.file, run.file->rowsStart() + run.first * bytes,
                                            room + run.first * bytes, (run.end - run.first) * bytes))
      return false;
  for (const StreamRows& run : stream.runs)
    if (run.file != file)
      group.rowsMoved(*run.file, file, run.file->rowsStart(), room);
  const std::size_t rows = stream.runs.back().end;
  stream.runs.assign(1, StreamRows{file, 0, rows});
  return true;
}

} // namespace

void vec_StreamNewestBlock(ResultGroup& group) {
  if (group.dataFile.isEmpty() || group.dataInMemory || group.finished || group.chunks().empty())
    return;
  if (!group.rowStream) {
    group.rowStream = openStream(group);
    if (!group.rowStream) {
      // Decided at the first block: a group that is not streamed then never is.
      group.rowStream = std::make_shared<GroupRowStream>();
      group.rowStream->closed = true;
      return;
    }
  }
  GroupRowStream& stream = *group.rowStream;
  ValueChunk& chunk = group.lastChunk();
  // Values of one vector between the blocks keep the stream going only when
  // they are a vector's with x values of its own.
  if (stream.closed || !chunk.layout || !ownXValuesOnly(group, stream.chunksSeen, group.chunks().size() - 1) ||
      (chunk.layout != stream.sourceLayout &&
       !laysOutRow(*chunk.layout, stream, stream.variables.size() - stream.aliasNodes.size()))) {
    stream.closed = true;
    return;
  }
  fitHeaderRoom(group, stream);
  StreamRows& run = stream.runs.back();
  const std::uint64_t offset = run.file->end();
  if (!stream.rows.write(run.file->descriptor(), group, group.chunks().size() - 1, stream.variables, stream.table,
                         stream.aliasNodes, stream.complex)) {
    stream.closed = true;
    return;
  }
  run.file->wrote(chunk.count * rowBytes(stream));
  run.end += chunk.count;
  group.spareValues = chunk.count * chunk.layout->width();
  group.spareBlock = std::move(chunk.values);
  chunk.layout = stream.fileLayout;
  chunk.file = run.file;
  chunk.fileOffset = offset;
  stream.chunksSeen = group.chunks().size();
}

bool vec_CompleteRowStream(ResultGroup& group) {
  if (!group.rowStream || group.rowStream->closed)
    return false;
  GroupRowStream& stream = *group.rowStream;
  stream.closed = true;
  // No more rows are written: the compiled aliases go before anything else
  // is built.
  stream.table = AliasTable();
  stream.aliasNodes = std::vector<std::uint32_t>();
  std::vector<RawFileVariable> variables = std::move(stream.variables);
  if (!ownXValuesOnly(group, stream.chunksSeen, group.chunks().size()))
    return false;
  // The rows hold the variables the file has now: the same while the group
  // got no vector or item since the stream opened, else found again.
  const int reference = group.referenceVector();
  if (group.vectors.size() != stream.vectorCount || group.items.size() != stream.itemCount) {
    std::vector<RawFileVariable> now = collectVariables(group, reference);
    AliasTable table;
    std::vector<std::uint32_t> aliasNodes;
    if (!fromBlocks(group, now, table, aliasNodes) || now != variables)
      return false;
  }
  const std::size_t points = pointsOf(group, reference);
  char date[64];
  rawFileDate(date);
  const std::uint64_t headerSize =
      rawHeaderBytes(group, variables.size(), stream.variableLineBytes, points, stream.complex, date);
  // The rows gather in the file whose room fits the header, or in a new one
  // when none does; the group then reads them there, from one file.
  std::shared_ptr<RawRowStream> file = fileWithRoom(stream, headerSize);
  if (!file)
    file = std::make_shared<RawRowStream>(group.dataFile, headerSize);
  if (!file->ok() || !gatherRows(group, stream, file))
    return false;
  std::uint64_t at = 0;
  bool written = true;
  rawHeader(group, variables, points, stream.complex, date, [&](std::string_view text) {
    written = written && file->writeAt(at, text.data(), text.size());
    at += text.size();
  });
  // The plots of the vectors with x values of their own follow the rows,
  // written from the values the group kept.
  at = file->rowsStart() + stream.runs.back().end * rowBytes(stream);
  std::string piece;
  const auto send = [&] {
    written = written && file->writeAt(at, piece.data(), piece.size());
    at += piece.size();
    piece.clear();
  };
  const bool plotted = rawOwnXPlots(group, date, [&](std::string_view bytes) {
    piece.append(bytes);
    if (piece.size() >= kPlotPieceBytes)
      send();
  });
  send();
  return plotted && written && file->link();
}
