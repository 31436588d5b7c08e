// The result sink: every result of a run leaves through one of these. The run
// descriptor makes the group, declares its vectors, hands over the filled
// blocks of values and marks the segments, divisions and the end of data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/support/YString.h"
#include "platform/results/AnalysisInfo.h"
#include "platform/results/DivisionData.h"
#include "platform/results/NameIndex.h"
#include "platform/results/ResultStore.h"

class DataMessageTranceiver;
struct NameValuePair;

// The sinks' result codes.
enum SimDataError : int {
  SIMDATA_OK = 0,
  SIMDATA_NO_GROUP = 1,          // the sink has no current group
  SIMDATA_GROUP_MISSING = 2,     // the group does not exist; no more vectors are made
  SIMDATA_VECTORS_MADE = 3,      // the group's vectors are made already
  SIMDATA_WRONG_KIND = 4,        // a definition of the wrong kind for the operation
  SIMDATA_EXISTS = 5,            // a vector of that name exists
  SIMDATA_BAD_NAME = 6,          // the name cannot name a vector
  SIMDATA_SOME_FAILED = 9,       // some vectors failed; the per-vector codes tell which
  SIMDATA_WRITE_FAILED = 11,     // the vector did not take the block, or the data file write failed
  SIMDATA_BAD_INDEX = 13,        // vector index out of range
  SIMDATA_FILE_ATTACHED = 14,    // the group has its data file already
  SIMDATA_CANNOT_WRITE = 15,     // the data file cannot be opened for writing
  SIMDATA_CANNOT_OPEN_GROUP = 18, // a data file's group cannot be opened to append it
  SIMDATA_APPEND_FAILED = 19,    // appending a group failed
  SIMDATA_LINK_FAILED = 20,      // linking or appending a linked data file failed
  SIMDATA_NO_REPLY = 21,         // no answer from the front end
  SIMDATA_CANNOT_OPEN = 22,      // the data file cannot be opened
  SIMDATA_OTHER = 23,            // any other failure of the result store
};

// One vector to declare.
struct VectorDefinition {
  enum Kind : std::uint8_t { RealData = 0, ComplexData = 1, StringValue = 2, Alias = 3 };
  const char* name = nullptr;
  const char* text = nullptr; // the alias expression or the string value
  std::int32_t physType = 2;
  std::int32_t referenceIndex = -1; // the definition holding this vector's x values
  std::uint32_t bufferSize = 0;
  Kind kind = RealData;
  // A reference that carries x values of its own, for the one vector that
  // refers to it; with no reference of its own it is made only with that vector.
  bool ownReferenceData = false;
  bool append = false;              // an existing vector of that name is no error
};
// A large run declares millions of vectors at once: the kind and the flags
// share the last word.
static_assert(sizeof(VectorDefinition) <= 32);

// How a sink that passes blocks on through a pool of its own sizes and
// fills it: `depth` blocks for each stream of values, and, for
// `processCount` simulator processes that share the machine's memory, its
// share of the memory and, from `processIndex`, how full its streams' first
// blocks are handed on, so that the processes do not all hand theirs at once.
struct WriteBuffering {
  double depth = 2.0;
  int processCount = 1;
  int processIndex = 0;
};

class NewSimData {
public:
  virtual ~NewSimData() = default;

  // While on, segment ends and block registrations may be collected and
  // passed on as one batch when it is switched off. A sink that passes
  // each on at once ignores it.
  virtual void setDeferDivisions(bool) {}
  // The current segment of a vector ends here.
  virtual int endSegment(int vectorIndex) = 0;
  virtual int addGroupDivision(const DivisionData& division) = 0;
  // Makes a new group, the sink's current one; its name comes back in `groupName`.
  virtual int makeGroup(const YString& title, const YString& analysisName, std::uint32_t runNumber,
                        YString* groupName, const AnalysisInfo& info) = 0;
  // Makes an existing group the current one, to append to it.
  virtual int setCurrentGroup(const YString& name) = 0;
  // Where the current group's data goes; `deleteMode` 1 when the run chose
  // the file, 2 when the user named it; with `dataInMemory` the data are held
  // in memory rather than buffered on disk. The name the receiver gives the
  // results comes back in `resultName` (may be null).
  virtual int initialiseSimulationGroup(const YString& dataFile, int deleteMode, YString* resultName,
                                        bool dataInMemory) = 0;
  // Declares the data vectors of the current group at once.
  virtual int makeVector(const VectorDefinition* definitions, int count, int* statuses) = 0;
  // Room in the current group for `dataVectors` data vectors and
  // `aliasVectors` alias vectors and string values about to be declared, so
  // that its tables grow once; a sink that keeps no such tables ignores it.
  // The names' index of the group may take the memory of `spareIndex`, an
  // index the caller has done with.
  virtual void reserveVectors(std::size_t /*dataVectors*/, std::size_t /*aliasVectors*/, NameIndex /*spareIndex*/) {}
  // Declares an alias vector or a string value.
  virtual int makeAliasVector(const VectorDefinition& definition) = 0;
  // Declares `count` of them in order, as makeAliasVector does one by one;
  // a sink with an index of names looks its slots up ahead.
  virtual void makeAliasVectors(const VectorDefinition* definitions, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      makeAliasVector(definitions[i]);
  }
  // Hands over a filled block of a vector's values.
  virtual int addBlock(int vectorIndex, const double* values, std::size_t count) = 0;
  // Hands over a block of whole points, `pointWidth` values each; the
  // columns' vector indexes are those of the definitions.
  virtual int addPoints(const double* points, std::size_t pointCount, std::size_t pointWidth,
                        const PointColumn* columns, std::size_t columnCount) = 0;
  // A sink that keeps blocks of points as they are takes a full block with
  // its memory through adoptPoints, so that it is not copied; the writer then
  // fills a new block. The default passes the block on to addPoints.
  virtual bool adoptsPointBlocks() const { return false; }
  virtual int adoptPoints(std::unique_ptr<double[]> points, std::size_t pointCount, std::size_t pointWidth,
                          const PointColumn* columns, std::size_t columnCount) {
    return addPoints(points.get(), pointCount, pointWidth, columns, columnCount);
  }
  // A writer whose blocks all have the same columns binds them while it
  // lives: the array stays unchanged at its address until it is unbound, so
  // that a sink may check and map the columns once and take a block that
  // names this array without looking at them again.
  virtual void bindPointColumns(const PointColumn*, std::size_t /*columnCount*/, std::size_t /*pointWidth*/) {}
  virtual void unbindPointColumns(const PointColumn*) {}
  // The memory of a block of at least `values` values that the sink took
  // and no longer needs, for the writer to fill again rather than touch
  // fresh memory; null when it has none.
  virtual std::unique_ptr<double[]> reuseBlock(std::size_t) { return nullptr; }
  // The data are complete up to here; `final` at the end of the group.
  virtual int dataSent(bool final) = 0;
  // Whether the sink buffers the values in a pool of blocks of its own that
  // its receiver empties; a sink that takes every block as it comes keeps
  // no such pool and ignores the buffering.
  virtual bool buffersBlocks() const { return false; }
  // The buffering of the values handed from now on, before the sink's pool is made.
  virtual void setWriteBuffering(const WriteBuffering&) {}
  // The times the sink had to wait for a free block of its pool, over its life.
  virtual std::int64_t writeBufferFaults() const { return 0; }

  // The largest buffer of one vector and the buffer space of all vectors, in bytes.
  virtual int getBufferSizes(std::int64_t sizes[2]) = 0;
  // A graph of the group for the receiver to show: a vector name or an
  // expression over the group's vectors, with its display properties.
  virtual int defineExpressionVector(const YString& expression, const NameValuePair* properties, int count,
                                     bool isExpression, const YString& contextPath, bool fromGraphLine) = 0;
  // A post-processing command text that goes with the current group.
  virtual int addPostProcess(const YString& text) = 0;
  // The sink's data link, handed over with its ownership; null when the sink has none.
  virtual DataMessageTranceiver* takeTransceiver() = 0;
  // Appends the points of the group stored in the data file to the current group.
  virtual int appendGroup(const YString& dataFile) = 0;
  // Links a data file to the current group, to be appended by
  // appendLinkedDataFiles; named before there is a group, it is linked to
  // the first group the sink is given.
  virtual int linkDataFile(const YString& dataFile) = 0;
  // Appends the points of every data file linked to the current group.
  virtual int appendLinkedDataFiles() = 0;
  // An operation of the interface kept for a later purpose: every sink answers 0.
  virtual int reservedOperation() { return SIMDATA_OK; }

  // Live updates of the current group for a viewer while its run goes on. A
  // sink without a viewer names no vectors, counts no probes and ignores the
  // rest.
  // Which vectors the viewer wants kept up to date, and how many probes it
  // has; no updates are sent while the count is 0 or less.
  virtual int getProbedVectors(std::vector<YString>* names, int* probeCount) {
    if (names)
      names->clear();
    if (probeCount)
      *probeCount = 0;
    return SIMDATA_OK;
  }
  // Updates of the group begin.
  virtual int startProbes() { return SIMDATA_OK; }
  // The group has new data: at a probe update, and at the end of a step of a
  // run whose steps go to one group.
  virtual int updateGroup(const AnalysisInfo&) { return SIMDATA_OK; }
  // The group's analysis has ended.
  virtual int finishGroup(const AnalysisInfo&) { return SIMDATA_OK; }
  // The run that writes the group has paused, or goes on after a pause; a
  // sink that keeps no watcher of the run ignores them.
  virtual int setPaused() { return SIMDATA_OK; }
  virtual int setResumed() { return SIMDATA_OK; }
};
