// The result sink of runs whose results a front end holds: every operation is
// one message on a private data link to the front end, which answers with a
// status; the values travel in blocks of a shared-memory pool whose numbers
// the messages carry.
#pragma once

#include <memory>
#include <vector>

#include "platform/support/DataMessageTranceiver.h"
#include "platform/support/SharedBlockPool.h"
#include "runcontrol/NewSimData.h"
#include "runcontrol/SharedBlockWriter.h"

// Message types of the data link.
enum RemoteDataMessage : int16_t {
  kRemoteMakeGroup = 1,
  kRemoteSetCurrentGroup = 2,
  kRemoteGroupMade = 3,
  kRemoteTakePool = 4,
  kRemoteReleasePool = 5,
  kRemoteMakeVector = 6,
  kRemoteVectorsMade = 7,
  kRemoteMakeAlias = 8,
  kRemoteInitialiseGroup = 9,
  kRemoteResultName = 10,
  kRemoteAddBlock = 11,
  kRemoteShrinkVector = 12,
  kRemoteDefineExpression = 13,
  kRemoteFinishGroup = 14,
  kRemoteUpdateGroup = 15,
  kRemoteStartProbes = 16,
  kRemoteGetProbedVectors = 17,
  kRemoteProbedVectors = 18,
  kRemoteEndSegment = 19,
  kRemoteAddDivision = 20,
  kRemoteDeferredBatch = 21,
  kRemoteGetBufferSizes = 22,
  kRemoteBufferSizes = 23,
  kRemoteEndOfData = 24,
  kRemoteAppendGroup = 25,
  kRemoteAppendLinkedDataFiles = 26,
  kRemoteLinkDataFile = 27,
  kRemoteDataSent = 28,
  kRemotePostProcess = 29,
  kRemoteStatus = 30,
  kRemoteRunState = 31,
};

class RemoteSimDataTransceiver;

class RemoteSimData : public NewSimData, private SharedBlockReceiver {
public:
  RemoteSimData();
  // Tells the front end the link is gone, after the end of the data.
  ~RemoteSimData() override;

  void setDeferDivisions(bool defer) override;
  int endSegment(int vectorIndex) override;
  int addGroupDivision(const DivisionData& division) override;
  int makeGroup(const YString& title, const YString& analysisName, std::uint32_t runNumber, YString* groupName,
                const AnalysisInfo& info) override;
  int setCurrentGroup(const YString& name) override;
  int initialiseSimulationGroup(const YString& dataFile, int deleteMode, YString* resultName,
                                bool dataInMemory) override;
  int makeVector(const VectorDefinition* definitions, int count, int* statuses) override;
  int makeAliasVector(const VectorDefinition& definition) override;
  int addBlock(int vectorIndex, const double* values, std::size_t count) override;
  int addPoints(const double* points, std::size_t pointCount, std::size_t pointWidth, const PointColumn* columns,
                std::size_t columnCount) override;
  int dataSent(bool final) override;
  // The values go through a pool of shared blocks that the front end empties.
  bool buffersBlocks() const override { return true; }
  void setWriteBuffering(const WriteBuffering& buffering) override { buffering_ = buffering; }
  std::int64_t writeBufferFaults() const override;
  int getProbedVectors(std::vector<YString>* names, int* probeCount) override;
  int startProbes() override;
  int updateGroup(const AnalysisInfo& info) override;
  int finishGroup(const AnalysisInfo& info) override;
  // The run writing the group has paused, or goes on after a pause.
  int setPaused() override;
  int setResumed() override;
  int getBufferSizes(std::int64_t sizes[2]) override;
  int defineExpressionVector(const YString& expression, const NameValuePair* properties, int count,
                             bool isExpression, const YString& contextPath, bool fromGraphLine) override;
  // Sent without waiting: the front end does not answer it.
  int addPostProcess(const YString& text) override;
  // The data link, no longer tied to this sink; the sink can then only be destroyed.
  DataMessageTranceiver* takeTransceiver() override;
  // The front end appends and links the data files of its groups.
  int appendGroup(const YString& dataFile) override;
  int linkDataFile(const YString& dataFile) override;
  int appendLinkedDataFiles() override;

  const YString& linkName() const { return linkName_; }
  bool linkConnected() const;

  // Filled by the link from the front end's answers.
  void takeReply(const unsigned char* message, std::size_t bytes);

private:
  bool connectRemoteLink();
  // Sends the message and waits for the answer of the type; the status.
  int exchange(const std::vector<unsigned char>& message, int16_t replyType);
  // Waits for the answers of the blocks sent; false when they did not all come.
  bool drainBlockAnswers();
  // Each column's values to the writer of its vector.
  int addColumns(const double* points, std::size_t pointCount, std::size_t pointWidth, const PointColumn* columns,
                 std::size_t columnCount);
  // The pool and one writer per vector, made for the group's first values;
  // the front end is told the pool's name.
  int startWriters();
  // Hands every writer's block over: the last ones, closing the vectors,
  // when `final`.
  int flushWriters(bool final);
  // Lets the front end go of the pool, and drops it and the writers.
  void releasePool();
  // Drops the writers and their handlers, keeping the count of their waits.
  void dropWriters();
  int sendRunState(int32_t state);

  // What the writers tell the front end about their blocks.
  int addSharedBlock(int vectorIndex, std::int64_t blockId, std::int64_t byteCount) override;
  int notifyCallback(int vectorIndex, std::int64_t position) override;
  int shrinkVector(int vectorIndex) override;
  int sendShrink(int vectorIndex);
  void sendShrinks();
  bool waitForFreeBlock() override;

  // A block registration or a segment end waiting for the batch; 24 bytes,
  // sent byte for byte.
  struct DeferredDataEntry {
    int32_t kind; // 0 a block registration, 1 a segment end
    int32_t vectorIndex;
    int64_t blockId; // 0 for a segment end
    int64_t bytes;   // bytes of the block, or the position of the segment end
  };
  static_assert(sizeof(DeferredDataEntry) == 24);
  void queueDeferred(const DeferredDataEntry& entry);
  // Sends the queued entries in one message and waits for its answer.
  int sendDeferred();

  YString linkName_;
  std::unique_ptr<RemoteSimDataTransceiver> link_;
  std::unique_ptr<SharedBlockPool> pool_;
  YString groupName_;
  YString replyText_;
  std::vector<int> replyStatuses_;
  std::vector<YString> replyNames_; // the viewer's probed vectors
  int replyValue_ = 0;              // and its probe count
  std::int64_t replyBufferSizes_[2] = {0, 0};
  std::vector<char> complex_; // per vector: its values are pairs
  std::vector<SharedBlockWriteDataHandler> handlers_;
  std::vector<SharedBlockWriter> writers_;
  WriteBuffering buffering_;
  std::int64_t droppedWaits_ = 0; // the waits of writers dropped
  int status_ = SIMDATA_NO_REPLY;
  // Sends a message whose answer is only a status without waiting for it;
  // the first failure among such answers.
  int sendWithoutWaiting(const std::vector<unsigned char>& message);
  // Messages sent without waiting whose answers have not come, and the first failure among those that came.
  int outstandingBlocks_ = 0;
  int blockFailure_ = SIMDATA_OK;
  int16_t awaited_ = 0;
  bool replied_ = false;
  bool dataEnded_ = false;
  bool deferring_ = false;
  std::vector<DeferredDataEntry> deferred_;
  std::vector<int> shrinks_; // vectors complete once the queued entries are sent
};

// The command the front end receives to open or close its end of a link.
constexpr const char* kCreateRemoteSimData = "CreateRemoteSimData";
