// The remote result sink and its data link.
#include "program/RemoteSimData.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "analysis/job/AnalysisOutput.h"
#include "program/FrontEndChannel.h"
#include "runcontrol/ResultSinkChoice.h"
#include "reader/circ/CircuitDescription.h"
#include "platform/support/MessageBlock.h"
#include "platform/support/MessageHandler.h"

class RemoteSimDataTransceiver : public DataMessageTranceiver {
public:
  RemoteSimDataTransceiver(const YString& own, const YString& peer, RemoteSimData* owner)
      : DataMessageTranceiver(own, peer), owner_(owner) {
    setUntagged();
  }
  void receiveMessage(const unsigned char* message, std::size_t bytes) override {
    if (owner_)
      owner_->takeReply(message, bytes);
  }
  // The link outlives its sink once handed over: answers then go nowhere.
  void detach() { owner_ = nullptr; }

private:
  RemoteSimData* owner_;
};

namespace {

// How long the front end may take over one answer, and to empty a block.
constexpr int kReplyTimeoutMs = 30000;
constexpr int kConnectTimeoutMs = 10000;
// The pool: the buffering's depth of blocks per vector, two by default (one
// being written, one on its way to the front end), and never fewer blocks
// than the least here, in 32 MB (shared among the processes that share the
// machine's memory), blocks of 16 KB at most.
constexpr std::size_t kPoolBytes = 32u << 20;
constexpr std::size_t kMinPoolBlocks = 2048;
constexpr std::size_t kMaxBlockBytes = 16 * 1024;
constexpr std::size_t kMinBlockBytes = 64;
// Entries of one batch message: it stays well within a socket's buffer.
constexpr std::size_t kMaxDeferredEntries = 4096;

// Messages sent without waiting whose answers may be outstanding at once.
constexpr int kAnswerWindow = 32;

std::atomic<int> linkCounter{0};

std::vector<unsigned char> linkMessage(int16_t type, const BlockWriter& payload) {
  return UserDataMessage::makeUntagged(type, payload.bytes().data(), payload.bytes().size());
}

void writeDefinition(BlockWriter& w, const VectorDefinition& d) {
  w.writeString(YString(d.name ? d.name : ""));
  w.writeString(YString(d.text ? d.text : ""));
  w.writeInt32(d.physType);
  w.writeInt32(d.kind);
  w.writeInt32(d.referenceIndex);
  w.writeByte(d.ownReferenceData ? 1 : 0);
  w.writeByte(d.append ? 1 : 0);
  w.writeByte(0); // option
  w.writeByte(0); // mode
  w.writeInt32(static_cast<int32_t>(d.bufferSize));
}

void writeAnalysisInfo(BlockWriter& w, const AnalysisInfo& info) {
  w.writeDouble(info.xStart);
  w.writeDouble(info.xStop);
  w.writeByte(info.logScale ? 1 : 0);
  w.writeByte(info.hasTargetGroup ? 1 : 0);
  w.writeByte(info.isComplex ? 1 : 0);
  w.writeString(info.analysisName);
  w.writeString(info.referenceName);
  w.writeString(info.multiStepKind);
  w.writeString(info.stepMode);
}

// The remote sink while a front end is connected to this process.
NewSimData* makeRemoteSink() { return isFrontEndConnected() ? new RemoteSimData : nullptr; }

const RemoteSinkMakerRegistration kRemoteSink(makeRemoteSink, isFrontEndConnected);

} // namespace

RemoteSimData::RemoteSimData() { connectRemoteLink(); }

bool RemoteSimData::connectRemoteLink() {
  const int number = ++linkCounter;
  const std::string suffix = std::to_string(getpid()) + "_" + std::to_string(number);
  const YString ownName(std::string("RemoteSimDataSim") + suffix);
  linkName_ = YString(std::string("RemoteSimDataFe") + suffix);
  link_ = std::make_unique<RemoteSimDataTransceiver>(ownName, linkName_, this);
  FeMessageTransceiver* frontEnd = getFrontEndTransceiver();
  if (!frontEnd || !frontEnd->isConnected())
    return false;
  sendCommandMessage(frontEnd, std::string(kCreateRemoteSimData) + " create " + ownName.c_str() + " " + linkName_.c_str());
  return link_->connect(kConnectTimeoutMs);
}

RemoteSimData::~RemoteSimData() {
  if (link_ && link_->isConnected()) {
    const std::vector<unsigned char> end = UserDataMessage::makeUntagged(kRemoteEndOfData, nullptr, 0);
    link_->sendMessage(end.data(), end.size());
  }
  // A link handed over stays open for its new owner.
  if (FeMessageTransceiver* frontEnd = getFrontEndTransceiver();
      link_ && frontEnd && frontEnd->isConnected())
    sendCommandMessage(frontEnd, std::string(kCreateRemoteSimData) + " destroy " + linkName_.c_str());
}

bool RemoteSimData::linkConnected() const { return link_ && link_->isConnected(); }

void RemoteSimData::takeReply(const unsigned char* message, std::size_t bytes) {
  const int16_t type = UserDataMessage::type(message);
  if (bytes < UserDataMessage::kLinkHeaderBytes)
    return;
  BlockReader r(message + UserDataMessage::kLinkHeaderBytes, bytes - UserDataMessage::kLinkHeaderBytes);
  int32_t status = SIMDATA_OTHER;
  // Answers come in the order of the messages: the first ones are those of messages sent without waiting.
  if (outstandingBlocks_ > 0) {
    if (type == kRemoteStatus) {
      // An answer cut short counts as a failure, not as one still to come.
      --outstandingBlocks_;
      if (!r.readInt32(status))
        status = SIMDATA_OTHER;
      if (status != SIMDATA_OK && blockFailure_ == SIMDATA_OK)
        blockFailure_ = status;
    }
    return;
  }
  switch (type) {
  case kRemoteGroupMade: {
    YString group;
    if (!r.readString(group) || !r.readInt32(status))
      break;
    groupName_ = group;
    break;
  }
  case kRemoteVectorsMade: {
    int32_t count = 0;
    if (!r.readInt32(status) || !r.readCount(count, 4))
      break;
    replyStatuses_.assign(static_cast<std::size_t>(count), 0);
    for (int& code : replyStatuses_)
      r.readInt32(code);
    break;
  }
  case kRemoteProbedVectors: {
    int32_t value = 0, count = 0;
    if (!r.readInt32(status) || !r.readInt32(value) || !r.readCount(count, 4))
      return;
    std::vector<YString> names(static_cast<std::size_t>(count));
    for (YString& name : names)
      if (!r.readString(name))
        return;
    replyValue_ = value;
    replyNames_ = std::move(names);
    break;
  }
  case kRemoteBufferSizes: {
    int64_t largest = 0, total = 0;
    if (!r.readInt64(largest) || !r.readInt64(total))
      break;
    replyBufferSizes_[0] = largest;
    replyBufferSizes_[1] = total;
    status = SIMDATA_OK;
    break;
  }
  case kRemoteResultName:
    if (!r.readString(replyText_))
      break;
    status = SIMDATA_OK;
    break;
  case kRemoteStatus:
    r.readInt32(status);
    break;
  default:
    return;
  }
  // An answer that does not read whole still ends the wait, as a failure.
  if (r.failed())
    status = SIMDATA_OTHER;
  status_ = status;
  replied_ = replied_ || type == awaited_;
}

bool RemoteSimData::drainBlockAnswers() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
  while (outstandingBlocks_ > 0 && linkConnected() && std::chrono::steady_clock::now() < deadline)
    link_->waitForMessage(100);
  if (outstandingBlocks_ == 0)
    return true;
  outstandingBlocks_ = 0;
  return false;
}

int RemoteSimData::exchange(const std::vector<unsigned char>& message, int16_t replyType) {
  status_ = dataEnded_ ? SIMDATA_OK : SIMDATA_NO_REPLY;
  if (!drainBlockAnswers() || !linkConnected() || !link_->sendMessage(message.data(), message.size()))
    return status_;
  awaited_ = replyType;
  replied_ = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
  while (!replied_ && link_->isConnected() && std::chrono::steady_clock::now() < deadline)
    link_->waitForMessage(100);
  if (!replied_)
    status_ = dataEnded_ ? SIMDATA_OK : SIMDATA_NO_REPLY;
  awaited_ = 0;
  return status_;
}

void RemoteSimData::setDeferDivisions(bool defer) {
  if (!defer && deferring_ && !deferred_.empty())
    sendDeferred();
  else if (!defer)
    sendShrinks();
  deferring_ = defer;
}

void RemoteSimData::queueDeferred(const DeferredDataEntry& entry) {
  if (deferred_.size() >= kMaxDeferredEntries)
    sendDeferred();
  deferred_.push_back(entry);
}

int RemoteSimData::sendDeferred() {
  BlockWriter w;
  w.writeString(groupName_);
  w.writeInt32(static_cast<int32_t>(deferred_.size()));
  for (const DeferredDataEntry& entry : deferred_) {
    w.writeInt32(entry.kind);
    w.writeInt32(entry.vectorIndex);
    w.writeInt64(entry.blockId);
    w.writeInt64(entry.bytes);
  }
  deferred_.clear();
  const int status = exchange(linkMessage(kRemoteDeferredBatch, w), kRemoteStatus);
  if (status != SIMDATA_OK && blockFailure_ == SIMDATA_OK)
    blockFailure_ = status;
  // The vectors whose last blocks the batch held are complete.
  sendShrinks();
  return status;
}

void RemoteSimData::sendShrinks() {
  for (int vectorIndex : shrinks_)
    sendShrink(vectorIndex);
  shrinks_.clear();
}

int RemoteSimData::endSegment(int vectorIndex) {
  if (vectorIndex < 0 || static_cast<std::size_t>(vectorIndex) >= complex_.size())
    return SIMDATA_BAD_INDEX;
  if (writers_.empty())
    return notifyCallback(vectorIndex, 0);
  try {
    writers_[static_cast<std::size_t>(vectorIndex)].endSegment();
  } catch (const SimDataBufferException&) {
    return linkConnected() ? SIMDATA_WRITE_FAILED : SIMDATA_NO_REPLY;
  }
  return blockFailure_;
}

int RemoteSimData::notifyCallback(int vectorIndex, std::int64_t position) {
  if (deferring_) {
    queueDeferred({1, vectorIndex, 0, position});
    return blockFailure_;
  }
  BlockWriter w;
  w.writeString(groupName_);
  w.writeInt32(vectorIndex);
  w.writeInt64(position);
  // Every vector's segment ends at once at the end of a step: answered later.
  return sendWithoutWaiting(linkMessage(kRemoteEndSegment, w));
}

int RemoteSimData::addGroupDivision(const DivisionData& division) {
  BlockWriter w;
  w.writeString(groupName_);
  w.writeString(division.name);
  w.writeDouble(division.value);
  w.writeInt32(division.physType);
  w.writeString(division.label);
  return exchange(linkMessage(kRemoteAddDivision, w), kRemoteStatus);
}

int RemoteSimData::makeGroup(const YString& title, const YString& analysisName, std::uint32_t runNumber,
                             YString* groupName, const AnalysisInfo& info) {
  BlockWriter w;
  w.writeString(title);
  w.writeString(analysisName);
  w.writeInt32(static_cast<int32_t>(runNumber));
  writeAnalysisInfo(w, info);
  const int status = exchange(linkMessage(kRemoteMakeGroup, w), kRemoteGroupMade);
  if (groupName)
    *groupName = groupName_;
  return status;
}

int RemoteSimData::setCurrentGroup(const YString& name) {
  groupName_ = name;
  BlockWriter w;
  w.writeString(name);
  w.writeByte(1);
  return exchange(linkMessage(kRemoteSetCurrentGroup, w), kRemoteStatus);
}

int RemoteSimData::initialiseSimulationGroup(const YString& dataFile, int deleteMode, YString* resultName,
                                             bool dataInMemory) {
  BlockWriter w;
  w.writeString(dataFile);
  w.writeInt32(deleteMode);
  w.writeByte(dataInMemory ? 1 : 0);
  replyText_ = YString();
  const int status = exchange(linkMessage(kRemoteInitialiseGroup, w), kRemoteResultName);
  if (resultName)
    *resultName = replyText_;
  return status;
}

int RemoteSimData::makeVector(const VectorDefinition* definitions, int count, int* statuses) {
  BlockWriter w;
  w.writeInt32(count);
  for (int i = 0; i < count; ++i)
    writeDefinition(w, definitions[i]);
  for (int i = 0; i < count; ++i)
    w.writeInt32(0);
  replyStatuses_.clear();
  const int status = exchange(linkMessage(kRemoteMakeVector, w), kRemoteVectorsMade);
  const bool codesFit = replyStatuses_.size() == static_cast<std::size_t>(count);
  if (statuses)
    for (int i = 0; i < count; ++i)
      statuses[i] = codesFit ? replyStatuses_[i] : 0;
  dropWriters();
  complex_.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
  for (int i = 0; i < count; ++i)
    complex_[static_cast<std::size_t>(i)] = definitions[i].kind == VectorDefinition::ComplexData;
  return status;
}

int RemoteSimData::sendWithoutWaiting(const std::vector<unsigned char>& message) {
  // At most a window of answers is left waiting, so that neither end ever
  // blocks on sending while the other does: their buffers hold the window.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
  while (outstandingBlocks_ >= kAnswerWindow && linkConnected() && std::chrono::steady_clock::now() < deadline)
    link_->waitForMessage(100);
  if (outstandingBlocks_ >= kAnswerWindow) {
    outstandingBlocks_ = 0;
    return dataEnded_ ? SIMDATA_OK : SIMDATA_NO_REPLY;
  }
  if (!linkConnected() || !link_->sendMessage(message.data(), message.size()))
    return dataEnded_ ? SIMDATA_OK : SIMDATA_NO_REPLY;
  ++outstandingBlocks_;
  return blockFailure_;
}

int RemoteSimData::makeAliasVector(const VectorDefinition& definition) {
  // A run declares thousands of these: they go out one after another, answered later.
  BlockWriter w;
  writeDefinition(w, definition);
  w.writeInt32(0);
  return sendWithoutWaiting(linkMessage(kRemoteMakeAlias, w));
}

int RemoteSimData::startWriters() {
  const std::size_t streams = complex_.size();
  const int processCount = std::max(buffering_.processCount, 1);
  if (!pool_) {
    const auto perDepth = static_cast<std::size_t>(buffering_.depth * static_cast<double>(streams));
    const std::size_t blocks = std::max(kMinPoolBlocks, perDepth);
    const std::size_t poolBytes = kPoolBytes / static_cast<std::size_t>(processCount);
    const std::size_t blockBytes = std::clamp(poolBytes / blocks / 32 * 32, kMinBlockBytes, kMaxBlockBytes);
    pool_ = std::make_unique<SharedBlockPool>(blocks, blockBytes);
    if (!pool_->valid()) {
      sp_GetDefaultMessageHandler()->error("*** ERROR *** The results cannot be handed to the front end: %s\n",
                                           pool_->error());
      pool_.reset();
      return SIMDATA_WRITE_FAILED;
    }
    BlockWriter w;
    w.writeString(pool_->name());
    if (const int status = exchange(linkMessage(kRemoteTakePool, w), kRemoteStatus); status != SIMDATA_OK) {
      pool_.reset();
      return status;
    }
  }
  // Of several processes, each fills the first blocks of its streams to
  // a part of its own, so that they hand them on at different moments.
  const auto blockBytes = static_cast<std::int64_t>(pool_->blockBytes());
  const std::int64_t first =
      processCount > 1 ? (static_cast<std::int64_t>(buffering_.processIndex) + 1) * blockBytes / processCount : 0;
  const auto firstLimit = static_cast<std::int32_t>(std::clamp<std::int64_t>(first, 0, blockBytes));
  handlers_.reserve(streams);
  writers_.reserve(streams);
  for (std::size_t i = 0; i < streams; ++i) {
    handlers_.emplace_back(static_cast<SharedBlockReceiver&>(*this), *pool_, static_cast<int>(i));
    writers_.emplace_back(&handlers_.back(), firstLimit);
  }
  return SIMDATA_OK;
}

int RemoteSimData::flushWriters(bool final) {
  // The registrations go in batches.
  const bool wasDeferring = deferring_;
  deferring_ = true;
  int status = SIMDATA_OK;
  try {
    for (SharedBlockWriter& writer : writers_)
      final ? writer.release() : writer.flush();
  } catch (const SimDataBufferException&) {
    status = linkConnected() ? SIMDATA_WRITE_FAILED : SIMDATA_NO_REPLY;
  }
  setDeferDivisions(wasDeferring);
  return status != SIMDATA_OK ? status : blockFailure_;
}

void RemoteSimData::dropWriters() {
  droppedWaits_ = writeBufferFaults();
  writers_.clear();
  handlers_.clear();
}

std::int64_t RemoteSimData::writeBufferFaults() const {
  std::int64_t waits = droppedWaits_;
  for (const SharedBlockWriteDataHandler& handler : handlers_)
    waits += handler.waitCount();
  return waits;
}

void RemoteSimData::releasePool() {
  dropWriters();
  if (!pool_)
    return;
  // The front end lets go of the pool before it is removed.
  exchange(UserDataMessage::makeUntagged(kRemoteReleasePool, nullptr, 0), kRemoteStatus);
  pool_.reset();
}

int RemoteSimData::addSharedBlock(int vectorIndex, std::int64_t blockId, std::int64_t byteCount) {
  if (deferring_) {
    queueDeferred({0, vectorIndex, blockId, byteCount});
    return SIMDATA_OK;
  }
  // The block's answer is not waited for: the run goes on writing while the
  // front end copies, and a failure shows at a later block or exchange.
  BlockWriter w;
  w.writeInt32(vectorIndex);
  w.writeInt64(blockId);
  w.writeInt64(byteCount);
  return sendWithoutWaiting(linkMessage(kRemoteAddBlock, w));
}

int RemoteSimData::shrinkVector(int vectorIndex) {
  // After the vector's last block: while its registration waits in a batch,
  // so does this.
  if (deferring_) {
    shrinks_.push_back(vectorIndex);
    return SIMDATA_OK;
  }
  return sendShrink(vectorIndex);
}

int RemoteSimData::sendShrink(int vectorIndex) {
  // Answered later, like the blocks: one round trip per vector would cost
  // as much as the data of a short group.
  BlockWriter w;
  w.writeInt32(vectorIndex);
  return sendWithoutWaiting(linkMessage(kRemoteShrinkVector, w));
}

bool RemoteSimData::waitForFreeBlock() {
  // The front end frees only blocks whose registrations it has seen.
  if (!deferred_.empty()) {
    sendDeferred();
    return linkConnected();
  }
  // No free block: the front end is still copying; it must be alive to free one.
  if (!linkConnected())
    return false;
  link_->waitForMessage(1);
  return true;
}

// The front end takes blocks per vector: each column of the points goes to
// its vector's writer.
int RemoteSimData::addPoints(const double* points, std::size_t pointCount, std::size_t pointWidth,
                             const PointColumn* columns, std::size_t columnCount) {
  if (writers_.size() != complex_.size())
    if (const int status = startWriters(); status != SIMDATA_OK)
      return status;
  // The registrations of all columns go as one batch (or a few).
  const bool wasDeferring = deferring_;
  deferring_ = true;
  int status;
  try {
    status = addColumns(points, pointCount, pointWidth, columns, columnCount);
  } catch (const SimDataBufferException&) {
    status = linkConnected() ? SIMDATA_WRITE_FAILED : SIMDATA_NO_REPLY;
  }
  setDeferDivisions(wasDeferring);
  return status != SIMDATA_OK ? status : blockFailure_;
}

int RemoteSimData::addColumns(const double* points, std::size_t pointCount, std::size_t pointWidth,
                              const PointColumn* columns, std::size_t columnCount) {
  for (std::size_t c = 0; c < columnCount; ++c) {
    const PointColumn& column = columns[c];
    if (column.vectorIndex < 0 || static_cast<std::size_t>(column.vectorIndex) >= writers_.size())
      return SIMDATA_BAD_INDEX;
    if (column.offset + column.width > pointWidth || column.width != (complex_[column.vectorIndex] ? 2u : 1u))
      return SIMDATA_WRITE_FAILED;
  }
  // A few columns at a time, point by point: the points are read in runs and
  // the blocks being written stay few enough to stay in cache.
  constexpr std::size_t kColumnsAtOnce = 32;
  for (std::size_t first = 0; first < columnCount; first += kColumnsAtOnce) {
    const PointColumn* const end = columns + std::min(columnCount, first + kColumnsAtOnce);
    for (const double* point = points; point < points + pointCount * pointWidth; point += pointWidth)
      for (const PointColumn* column = columns + first; column < end; ++column) {
        SharedBlockWriter& writer = writers_[static_cast<std::size_t>(column->vectorIndex)];
        if (column->width == 1)
          writer.addValue(point[column->offset]);
        else
          writer.addItem(point + column->offset);
      }
  }
  return SIMDATA_OK;
}

int RemoteSimData::addBlock(int vectorIndex, const double* values, std::size_t count) {
  if (vectorIndex < 0 || static_cast<std::size_t>(vectorIndex) >= complex_.size())
    return SIMDATA_BAD_INDEX;
  if (writers_.size() != complex_.size())
    if (const int status = startWriters(); status != SIMDATA_OK)
      return status;
  SharedBlockWriter& writer = writers_[static_cast<std::size_t>(vectorIndex)];
  try {
    if (complex_[static_cast<std::size_t>(vectorIndex)])
      for (std::size_t k = 0; k + 1 < count; k += 2)
        writer.addItem(values + k);
    else
      for (std::size_t k = 0; k < count; ++k)
        writer.addValue(values[k]);
  } catch (const SimDataBufferException&) {
    return linkConnected() ? SIMDATA_WRITE_FAILED : SIMDATA_NO_REPLY;
  }
  return blockFailure_;
}

int RemoteSimData::dataSent(bool final) {
  // The front end gets every value so far before it is told they are complete.
  flushWriters(final);
  BlockWriter w;
  w.writeByte(final ? 1 : 0);
  const int status = exchange(linkMessage(kRemoteDataSent, w), kRemoteStatus);
  if (final)
    releasePool();
  return status;
}

int RemoteSimData::getProbedVectors(std::vector<YString>* names, int* probeCount) {
  BlockWriter w;
  w.writeString(groupName_);
  replyNames_.clear();
  replyValue_ = 0;
  const int status = exchange(linkMessage(kRemoteGetProbedVectors, w), kRemoteProbedVectors);
  if (status != SIMDATA_OK) {
    if (probeCount)
      *probeCount = 0;
    return status;
  }
  if (names)
    *names = replyNames_;
  if (probeCount)
    *probeCount = replyValue_;
  return status;
}

int RemoteSimData::startProbes() {
  BlockWriter w;
  w.writeString(groupName_);
  return exchange(linkMessage(kRemoteStartProbes, w), kRemoteStatus);
}

int RemoteSimData::updateGroup(const AnalysisInfo& info) {
  // The writers hold partly filled blocks: the viewer sees the data so far
  // only once they are handed over.
  if (const int status = flushWriters(false); status != SIMDATA_OK)
    return status;
  BlockWriter w;
  w.writeString(groupName_);
  writeAnalysisInfo(w, info);
  return exchange(linkMessage(kRemoteUpdateGroup, w), kRemoteStatus);
}

int RemoteSimData::finishGroup(const AnalysisInfo& info) {
  BlockWriter w;
  w.writeString(groupName_);
  writeAnalysisInfo(w, info);
  return exchange(linkMessage(kRemoteFinishGroup, w), kRemoteStatus);
}

int RemoteSimData::getBufferSizes(std::int64_t sizes[2]) {
  const int status = exchange(UserDataMessage::makeUntagged(kRemoteGetBufferSizes, nullptr, 0), kRemoteBufferSizes);
  if (status == SIMDATA_OK) {
    sizes[0] = replyBufferSizes_[0];
    sizes[1] = replyBufferSizes_[1];
  }
  return status;
}

int RemoteSimData::defineExpressionVector(const YString& expression, const NameValuePair* properties, int count,
                                          bool isExpression, const YString& contextPath, bool fromGraphLine) {
  BlockWriter w;
  w.writeString(groupName_);
  w.writeString(expression);
  w.writeInt32(std::max(count, 0));
  for (int i = 0; i < count; ++i) {
    w.writeString(properties[i].name);
    w.writeString(properties[i].value);
  }
  w.writeByte(isExpression ? 1 : 0);
  w.writeByte(fromGraphLine ? 1 : 0);
  w.writeString(contextPath);
  return exchange(linkMessage(kRemoteDefineExpression, w), kRemoteStatus);
}

int RemoteSimData::addPostProcess(const YString& text) {
  BlockWriter w;
  w.writeString(groupName_);
  w.writeString(text);
  const std::vector<unsigned char> message = linkMessage(kRemotePostProcess, w);
  if (linkConnected())
    link_->sendMessage(message.data(), message.size());
  return SIMDATA_OK;
}

DataMessageTranceiver* RemoteSimData::takeTransceiver() {
  if (link_)
    link_->detach();
  return link_.release();
}

int RemoteSimData::appendGroup(const YString& dataFile) {
  BlockWriter w;
  w.writeString(dataFile);
  return exchange(linkMessage(kRemoteAppendGroup, w), kRemoteStatus);
}

int RemoteSimData::linkDataFile(const YString& dataFile) {
  BlockWriter w;
  w.writeString(dataFile);
  return exchange(linkMessage(kRemoteLinkDataFile, w), kRemoteStatus);
}

int RemoteSimData::appendLinkedDataFiles() {
  return exchange(UserDataMessage::makeUntagged(kRemoteAppendLinkedDataFiles, nullptr, 0), kRemoteStatus);
}

int RemoteSimData::sendRunState(int32_t state) {
  BlockWriter w;
  w.writeInt32(state);
  w.writeString(groupName_);
  return exchange(linkMessage(kRemoteRunState, w), kRemoteStatus);
}

int RemoteSimData::setPaused() { return sendRunState(0); }

int RemoteSimData::setResumed() { return sendRunState(1); }
